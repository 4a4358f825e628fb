"""The fields tshark reads of one payload given to a dissector as a user
DLT frame (DLT 147): a dict of field name to text, '' for a field absent."""
import os
import subprocess
import tempfile


def read(payload, dissector, fields):
    with tempfile.TemporaryDirectory() as tmp:
        txt, pcap = os.path.join(tmp, 'in.txt'), os.path.join(tmp, 'in.pcap')
        with open(txt, 'w') as f:
            f.write('0000 ' + ' '.join('%02x' % b for b in payload) + '\n')
        subprocess.run(['text2pcap', '-q', '-l', '147', txt, pcap], check=True, capture_output=True)
        args = ['tshark', '-r', pcap, '-o', 'uat:user_dlts:"User 0 (DLT=147)","%s","0","","0",""' % dissector,
                '-T', 'fields', '-E', 'separator=;']
        for field in fields:
            args += ['-e', field]
        out = subprocess.run(args, capture_output=True, text=True, check=True).stdout.strip()
    return dict(zip(fields, (out.split(';') + [''] * len(fields))[:len(fields)]))
