"""Management (MMC) documents: the code pages, a WBXML and XML encoder of
documents, a decoder of WBXML and XML status replies, the multipart/related
reader, the session scripts and their checker.

The code pages are written out here from the document format's own
description, not read from the handset's tables."""

import email.parser
import email.policy
import re
import shlex
import xml.etree.ElementTree as ET

SWITCH_PAGE, END, ENTITY, STR_I, LITERAL, STR_T = 0x00, 0x01, 0x02, 0x03, 0x04, 0x83
OPAQUE = 0xC3
WBXML_TYPE = "application/vnd.rireride.mmc-wbxml"
XML_TYPE = "application/vnd.rireride.mmc-xml"
BOUNDARY = "--RE.Zizizur.Boundary"
PUBLIC_IDS = {
    0x1106: "-//RIRER.IDE//DTD MMC 1.0//EN",
    0x110C: "-//RIRER.IDE//DTD MMC 1.1//EN",
    0x110E: "-//RIRER.IDE//DTD MMC 2.0//EN",
}

TAGS = {0x05: "mmc", 0x06: "method", 0x07: "status", 0x08: "detail"}

_PAGE0_STARTS = [
    "valueref", "valueref=http://", "valueref=https://", "valueref=http://www", "valueref=https://www",
    "valueref=cid:", "value", "value=true", "value=false", "name=write", "name=write-block", "name=read",
    "name=commit", "name=disconnect", "offset", "size", "reportstatus=true", "reportstatus=false", "result",
    "result=ok", "result=error", "object", "mmc=ok", "mmc=error", "id", "status-uri", "mmc=warning",
]


def _combos(p, b, a):
    out = []
    for pi in range(p):
        for bi in range(b):
            for ai in range(a):
                out.append((pi, bi, ai))
    return out


def _object_slots():
    """The token slots of the consecutive predefined objects: page 0 from
    0x20 to 0x3F and 0x50 to 0x7F, then page 1 from 0x10."""
    slots = [(0, t) for t in range(0x20, 0x40)] + [(0, t) for t in range(0x50, 0x80)]
    slots += [(1, t) for t in range(0x10, 0x40)]
    return slots


def _build_starts():
    starts = {}  # (page, token) -> text
    for i, text in enumerate(_PAGE0_STARTS):
        starts[(0, 0x05 + i)] = text
    names = ["phone:prov.network.pin", "phone:proxy.current"]
    names += ["phone:proxy..%d.address..%d.wdp" % (p, a) for p, _, a in _combos(3, 1, 2)]
    names += ["phone:proxy..%d.bearer..%d.name" % (p, b) for p, b, _ in _combos(3, 3, 1)]
    for leaf in ("addrtype", "address", "authtype", "username", "password", "script"):
        names += ["phone:proxy..%d.bearer..%d.ap..%d.%s" % (p, b, a, leaf) for p, b, a in _combos(3, 3, 2)]
    for slot, name in zip(_object_slots(), names):
        starts[slot] = "object=" + name
    fixed1 = {0x3D: "phone:clickBehavior", 0x3E: "phone:pointingDevice", 0x50: "phone:bearer.csd.linger",
              0x51: "browser:bearer.sms.wspcl", 0x52: "browser:bearer.list", 0x53: "browser:boot.spl",
              0x54: "browser:boot.url", 0x57: "browser:client.id", 0x58: "browser:domain.trusted",
              0x59: "browser:display.message", 0x5A: "browser:display.confirm", 0x5B: "browser:psa.idletime",
              0x6E: "browser:bearer.csd.prompt"}
    token = 0x5C
    for leaf in ("name", "homepage.url", "homepage.user-url", "homepage.ui", "presence.url", "presence.filter"):
        for p in range(3):
            fixed1[token] = "browser:proxy..%d.%s" % (p, leaf)
            token += 1
    for t, name in fixed1.items():
        starts[(1, t)] = "object=" + name
    page2 = ("ENABLE_CALL_ALERT_FLIP TRANSMIT_TO_SEC DISABLE_PHONE_ONLY_MODE VOICE_CHANNEL_INTRLV "
             "FAC_VOICE_CHANNEL_INTRLV VOICE_HANDOVER_RSTRC DATA_CHANNEL_INTRLV FAC_DATA_CHANNEL_INTRLV "
             "DATA_HANDOVER_RSTRC EMER_ID_STRING BANDMAP_TYPE ACCESS_CLASS LEARNED_BANDMAP HNNS "
             "LBM_ALLOW_ROAMING AREA_TYPE AUTO_RADIO_LOCK AUTOBAUD INTERLEAVE_SELECTION TALK_GROUP_MEMBERS "
             "SILENT_TALKGROUP HIGH_AUDIO VIBRATE_GROUPPRVT PVT_CALL_KEYPAD ALERT_STACKING PTT_ID "
             "CLEAR_TO_SEND AUTO_REVERT TRANSMIT_ACK ALTERNATE_LINE INACTIVITY_REVERT_MODE "
             "CALL_GROUP_TONE").split()
    for i, name in enumerate(page2):
        starts[(2, 0x05 + i)] = "object=phone:" + name
    for i, name in enumerate(["cdma.prl", "cdma.base.lat", "cdma.base.long", "cdma.iota", "cdma.iota.result",
                              "cdma.is683", "cdma.is683.result"]):
        starts[(2, 0x30 + i)] = "object=phone:" + name
    for i, name in enumerate(["SPI", "AMPS_MIN", "AMPS_SID", "SERVICE_SELECTION"]):
        starts[(2, 0x50 + i)] = "object=phone:" + name
    starts[(2, 0x60)] = "object=phone:gsm.li"
    for t, text in {0x70: "retryheader", 0x71: "retryvalue", 0x72: "mmcID", 0x73: "name=open",
                    0x74: "name=retry"}.items():
        starts[(2, t)] = text
    return starts


def _build_values():
    values = {}
    page0 = {0x85: "browser:", 0x86: "ui:", 0x87: "phone:", 0x88: "http://"}
    for i, t in enumerate(["version", ".psa", "cacertificate..", "cacertificate", ".keyhashsha", ".algorithm",
                           ".issuer", ".subject", ".validnotbefore", ".validnotafter", ".userstate",
                           ".operatorstate", ".count"]):
        page0[0xA0 + i] = t
    for i, t in enumerate(["scroll", ".dist", ".time", "entry", ".cycletime"]):
        page0[0xC0 + i] = t
    for i, t in enumerate([".manufacturer", ".model", ".software", "config", ".storagesize", ".namselect",
                           ".data", ".qnc", "status", ".battery"]):
        page0[0xD0 + i] = t
    for i, t in enumerate(["cdma", ".iota", ".result"]):
        page0[0xF0 + i] = t
    page1 = {0x85: "mark:", 0x86: "auth:", 0xA0: ".hotkey"}
    for i, t in enumerate(["enabled", "entry..", "netloc", "realm", "username", "password", "timestamp"]):
        page1[0xB0 + i] = t
    for t, text in page0.items():
        values[(0, t)] = text
    for t, text in page1.items():
        values[(1, t)] = text
    return values


STARTS = _build_starts()
VALUES = _build_values()
# Page 1's token 0xC1 stands for seven texts; it is never written, and read as "?".
AMBIGUOUS = {(1, 0xC1)}
START_BY_TEXT = {text: key for key, text in STARTS.items()}
VALUE_BY_TEXT = {text: key for key, text in VALUES.items()}

RESULT_WORDS = {
    -100: "OutOfMem", -101: "BadObject", -102: "UnknownError", -103: "FileLocked", -104: "FileOpen",
    -105: "CheckFailed", -106: "InvalidSize", -107: "InvalidOffset", -108: "DeviceBusy",
}
for _i, _w in enumerate("InvalidValueRef CidMissing DownLoadFailed UnknownObject InvalidContent UserDenied "
                        "BadValue Timeout NewDocArrived DeleteFailed BadData DisplayDisabled WriteOnly NoSession "
                        "KnownEmpty UnknownMethod ReadOnly AlreadyOpen RetryInvalid InvalidMmcID Abort".split()):
    RESULT_WORDS[-150 - _i] = _w
WORDS = set(RESULT_WORDS.values())


class DecodeError(Exception):
    pass


# ---------------------------------------------------------------- encoding

def mb_uint(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def _str_i(text):
    return bytes([STR_I]) + text.encode("utf-8") + b"\0"


class _Writer:
    def __init__(self):
        self.out = bytearray()
        self.pages = {"tag": 0, "attr": 0}
        self.table = bytearray()

    def string(self, text):
        """The string table offset of text, added when new."""
        data = text.encode("utf-8") + b"\0"
        at = self.table.find(data)
        if at < 0 or (at > 0 and self.table[at - 1] != 0):
            at = len(self.table)
            self.table += data
        return at

    def token(self, page, token, space="attr"):
        if page != self.pages[space]:
            self.out += bytes([SWITCH_PAGE, page])
            self.pages[space] = page
        self.out.append(token)

    def end(self):
        self.out.append(END)

    def value(self, text, value_tokens):
        """The rest of an attribute value: value tokens where one matches
        (longest first), inline strings between them."""
        pending = ""
        i = 0
        texts = sorted((t for t in VALUE_BY_TEXT if VALUE_BY_TEXT[t] not in AMBIGUOUS), key=len, reverse=True)
        while i < len(text):
            hit = None
            if value_tokens:
                for t in texts:
                    if text.startswith(t, i):
                        hit = t
                        break
            if hit is None:
                pending += text[i]
                i += 1
                continue
            if pending:
                self.out += _str_i(pending)
                pending = ""
            self.token(*VALUE_BY_TEXT[hit])
            i += len(hit)
        if pending:
            self.out += _str_i(pending)

    def attribute(self, name, value, value_tokens):
        full = name + "=" + value
        best = None
        for text, key in START_BY_TEXT.items():
            if name == "object" and text.startswith("object=") and text != full:
                continue
            if (text == name or (text.startswith(name + "=") and full.startswith(text))) and \
                    (best is None or len(text) > len(best)):
                best = text
        if best is None:
            # A name of no code page: LITERAL with the name in the string table.
            self.out.append(LITERAL)
            self.out += mb_uint(self.string(name))
            self.value(value, value_tokens)
            return
        self.token(*START_BY_TEXT[best])
        rest = full[len(best) + 1:] if best == name else full[len(best):]
        self.value(rest, value_tokens)


def encode_wbxml(doc, value_tokens=True):
    """doc: {"public_id": int or str, "root": [(name, value)], "methods": [[(name, value)]]}."""
    pid = doc.get("public_id", 0x110C)
    w = _Writer()
    if isinstance(pid, str):
        w.string(pid)
    methods = doc.get("methods", [])
    root = doc.get("root", [])
    w.token(0, 0x05 | (0x80 if root else 0) | (0x40 if methods else 0), "tag")
    if root:
        for name, value in root:
            w.attribute(name, value, value_tokens)
        w.end()
    for m in methods:
        w.token(0, 0x06 | (0x80 if m else 0), "tag")
        for name, value in m:
            w.attribute(name, value, value_tokens)
        if m:
            w.end()
    if methods:
        w.end()
    head = b"\x03" + (b"\x00" + mb_uint(0) if isinstance(pid, str) else mb_uint(pid)) + mb_uint(106)
    return head + mb_uint(len(w.table)) + bytes(w.table) + bytes(w.out)


def _xml_attr(value):
    return value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def encode_xml(doc):
    pid = doc.get("public_id", 0x110C)
    fpi = pid if isinstance(pid, str) else PUBLIC_IDS.get(pid, PUBLIC_IDS[0x110C])
    lines = ['<?xml version="1.0"?>', '<!DOCTYPE mmc PUBLIC "%s" "">' % fpi]
    attrs = "".join(' %s="%s"' % (n, _xml_attr(v)) for n, v in doc.get("root", []))
    lines.append("<mmc%s>" % attrs)
    for m in doc.get("methods", []):
        lines.append("  <method%s/>" % "".join(' %s="%s"' % (n, _xml_attr(v)) for n, v in m))
    lines.append("</mmc>")
    return ("\n".join(lines) + "\n").encode("utf-8")


# ---------------------------------------------------------------- decoding

class _Reader:
    def __init__(self, data):
        self.d = data
        self.i = 0

    def byte(self):
        if self.i >= len(self.d):
            raise DecodeError("document ends early at %d" % self.i)
        b = self.d[self.i]
        self.i += 1
        return b

    def mb(self):
        n = 0
        for _ in range(5):
            b = self.byte()
            n = (n << 7) | (b & 0x7F)
            if not b & 0x80:
                return n
        raise DecodeError("multi-byte integer too long")

    def cstr(self):
        end = self.d.find(b"\0", self.i)
        if end < 0:
            raise DecodeError("unterminated inline string")
        s = self.d[self.i:end].decode("utf-8", "replace")
        self.i = end + 1
        return s


def decode_wbxml(data):
    """A WBXML document of these code pages as (public id, element tree):
    elements are {"tag", "attrs": [(name, value)], "children"}."""
    r = _Reader(data)
    version = r.byte()
    if version > 3:
        raise DecodeError("WBXML version %d" % version)
    pid = r.mb()
    if pid == 0:
        index = r.mb()
    r.mb()  # charset
    table_len = r.mb()
    table = data[r.i:r.i + table_len]
    r.i += table_len
    if pid == 0:
        end = table.find(b"\0", index)
        pid = table[index:end].decode("utf-8", "replace")

    def table_str(offset):
        end = table.find(b"\0", offset)
        if offset >= len(table) or end < 0:
            raise DecodeError("string table reference %d out of range" % offset)
        return table[offset:end].decode("utf-8", "replace")

    state = {"tag_page": 0, "attr_page": 0}

    def attributes():
        attrs = []
        while True:
            b = r.byte()
            if b == SWITCH_PAGE:
                state["attr_page"] = r.byte()
                continue
            if b == END:
                return attrs
            if b == STR_I or b == STR_T or b >= 0x80 or b == ENTITY:
                if not attrs:
                    raise DecodeError("attribute value before any attribute start")
                if b == STR_I:
                    piece = r.cstr()
                elif b == STR_T:
                    piece = table_str(r.mb())
                elif b == ENTITY:
                    piece = chr(r.mb())
                else:
                    key = (state["attr_page"], b)
                    if key in AMBIGUOUS:
                        piece = "?"
                    elif key in VALUES:
                        piece = VALUES[key]
                    else:
                        raise DecodeError("unknown attribute value token 0x%02X on page %d" % key[::-1])
                attrs[-1][1] += piece
                continue
            if b == LITERAL:
                name = table_str(r.mb())
                attrs.append([name, ""])
                continue
            key = (state["attr_page"], b)
            if key not in STARTS:
                raise DecodeError("unknown attribute start 0x%02X on page %d" % (b, key[0]))
            text = STARTS[key]
            name, _, prefix = text.partition("=")
            attrs.append([name, prefix])
            if name == "object":
                # The reply repeats a predefined object's token: noted for the checks.
                attrs.append(["object-token", "%d:0x%02X" % (key[0], b)])
                attrs.append(attrs.pop(-2))

    def element(b):
        tag = b & 0x3F
        key = (state["tag_page"], tag)
        if key[0] != 0 or tag not in TAGS:
            raise DecodeError("unknown tag 0x%02X on page %d" % (tag, key[0]))
        e = {"tag": TAGS[tag], "attrs": [], "children": []}
        if b & 0x80:
            e["attrs"] = [tuple(a) for a in attributes()]
        if b & 0x40:
            while True:
                c = r.byte()
                if c == SWITCH_PAGE:
                    state["tag_page"] = r.byte()
                    continue
                if c == END:
                    break
                if c in (STR_I, STR_T, ENTITY, OPAQUE):
                    if c == STR_I:
                        r.cstr()
                    elif c == OPAQUE:
                        r.i += r.mb()
                    else:
                        r.mb()
                    continue
                e["children"].append(element(c))
        return e

    b = r.byte()
    while b == SWITCH_PAGE:
        state["tag_page"] = r.byte()
        b = r.byte()
    root = element(b)
    if r.i != len(data):
        raise DecodeError("%d bytes after the root element" % (len(data) - r.i))
    return pid, root


def _xml_tree(e):
    return {"tag": e.tag, "attrs": list(e.attrib.items()), "children": [_xml_tree(c) for c in e]}


def decode_xml(data):
    try:
        return _xml_tree(ET.fromstring(data))
    except ET.ParseError as err:
        raise DecodeError("XML reply: %s" % err)


def tree_to_xml(e, indent=""):
    attrs = "".join(' %s="%s"' % (n, _xml_attr(v)) for n, v in e["attrs"])
    if not e["children"]:
        return '%s<%s%s/>\n' % (indent, e["tag"], attrs)
    inner = "".join(tree_to_xml(c, indent + "  ") for c in e["children"])
    return "%s<%s%s>\n%s%s</%s>\n" % (indent, e["tag"], attrs, inner, indent, e["tag"])


def reply_from_tree(root):
    """The status reply of a tree: {"mmc", "mmcID", "details": [dict]}."""
    if root["tag"] != "mmc" or len(root["children"]) != 1 or root["children"][0]["tag"] != "status":
        raise DecodeError("not an mmc status reply")
    status = root["children"][0]
    attrs = dict(status["attrs"])
    details = []
    for d in status["children"]:
        if d["tag"] != "detail":
            raise DecodeError("status holds a <%s>" % d["tag"])
        details.append(dict(d["attrs"]))
    return {"mmc": attrs.get("mmc"), "mmcID": attrs.get("mmcID"), "details": details}


def overall_of(details):
    """The overall status the results imply."""
    overall = "ok"
    for d in details:
        r = d.get("result")
        if r in ("ok",):
            continue
        if r in ("UnknownObject", "BadObject"):
            overall = "warning"
            continue
        return "error"
    return overall


def parse_multipart(content_type, body):
    """Parts of a multipart/related body: (params, [(headers dict, bytes)])."""
    msg = email.parser.BytesParser(policy=email.policy.compat32).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    if not msg.is_multipart():
        raise DecodeError("reply is not multipart: %s" % content_type)
    params = dict((k.lower(), v) for k, v in msg.get_params()[1:])
    parts = []
    for p in msg.get_payload():
        headers = dict((k.lower(), v) for k, v in p.items())
        parts.append((headers, p.get_payload(decode=True) or b""))
    return msg.get_content_type(), params, parts


def strip_cid(text):
    text = (text or "").strip()
    if text.startswith("cid:"):
        text = text[4:]
    return text.strip("<>")


def _pid_number(pid):
    """A public identifier as its registered number (a string one maps to it)."""
    for number, text in PUBLIC_IDS.items():
        if pid == text:
            return number
    return pid


def read_reply(content_type, body, request_type, request_public_id):
    """Decodes a posted reply; returns (reply, [problems], text of the reply)."""
    problems = []
    mtype, params, parts = parse_multipart(content_type, body)
    if mtype not in ("multipart/related", "application/vnd.wap.multipart.related"):
        problems.append("content type %s" % mtype)
    if params.get("boundary") != BOUNDARY:
        problems.append("boundary %r" % params.get("boundary"))
    if params.get("type") != request_type:
        problems.append("type parameter %r, the document was %s" % (params.get("type"), request_type))
    if not parts:
        raise DecodeError("multipart body without parts")
    head, first = parts[0]
    if head.get("content-type", "").split(";")[0].strip() != request_type:
        problems.append("first part is %r" % head.get("content-type"))
    if strip_cid(params.get("start")) != strip_cid(head.get("content-id")):
        problems.append("start %r names no first part %r" % (params.get("start"), head.get("content-id")))
    if request_type == WBXML_TYPE:
        pid, tree = decode_wbxml(first)
        if _pid_number(pid) != _pid_number(request_public_id):
            problems.append("reply public id %r, the document's %r" % (pid, request_public_id))
    else:
        tree = decode_xml(first)
    reply = reply_from_tree(tree)
    reply["parts"] = {strip_cid(h.get("content-id")): (h.get("content-type"), b) for h, b in parts[1:]}
    for d in reply["details"]:
        if "valueref" in d and strip_cid(d["valueref"]) not in reply["parts"]:
            problems.append("valueref %s has no part" % d["valueref"])
    return reply, problems, tree_to_xml(tree)


# ---------------------------------------------------------------- scripts

class ScriptError(Exception):
    pass


def _pairs(words, line_no):
    out = []
    for w in words:
        if "=" not in w:
            raise ScriptError("line %d: %r is not name=value" % (line_no, w))
        name, _, value = w.partition("=")
        out.append((name, value))
    return out


def parse_script(text):
    """A session script as a list of steps; each step is a dict with
    "kind" document/page/end, and for documents the form, root attributes,
    methods, the expected reply (or none) and the user's part."""
    steps = []
    form = "wbxml"
    public_id = 0x110C
    cur = None
    for no, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        words = shlex.split(line)
        head, rest = words[0], words[1:]
        if head == "form":
            if rest not in (["wbxml"], ["xml"]):
                raise ScriptError("line %d: form wbxml or xml" % no)
            form = rest[0]
        elif head == "public-id":
            public_id = int(rest[0], 0) if re.match(r"^(0x)?[0-9a-fA-F]+$", rest[0]) else rest[0]
        elif head == "document":
            cur = {"kind": "document", "form": form, "public_id": public_id, "root": _pairs(rest, no),
                   "methods": [], "expect": None, "details": [], "user": None, "no_reply": False}
            steps.append(cur)
        elif head == "method":
            if cur is None or cur["kind"] != "document":
                raise ScriptError("line %d: method outside a document" % no)
            cur["methods"].append(_pairs(rest, no))
        elif head == "expect":
            if cur is None or cur["kind"] != "document":
                raise ScriptError("line %d: expect outside a document" % no)
            if rest == ["none"]:
                cur["no_reply"] = True
            else:
                cur["expect"] = dict(_pairs(rest, no))
        elif head == "detail":
            if cur is None or cur["expect"] is None:
                raise ScriptError("line %d: detail before expect" % no)
            cur["details"].append(dict(_pairs(rest, no)))
        elif head == "user":
            if cur is None or rest not in (["yes"], ["no"], ["timeout"]):
                raise ScriptError("line %d: user yes, no or timeout after a document" % no)
            cur["user"] = rest[0]
        elif head in ("page", "end"):
            steps.append({"kind": head})
            cur = None
        else:
            raise ScriptError("line %d: unknown word %r" % (no, head))
    if not steps or steps[0]["kind"] != "document":
        raise ScriptError("a script starts with a document")
    for i, s in enumerate(steps):
        if s["kind"] == "document" and s["expect"] is None and not s["no_reply"]:
            raise ScriptError("document %d has no expect" % (i + 1))
        if s["kind"] == "document" and s["no_reply"] and i != len(steps) - 1:
            raise ScriptError("a document answered by nothing ends the script")
        if s["kind"] != "document" and i != len(steps) - 1:
            raise ScriptError("page and end close the script")
    return steps


PAGE = (b'<?xml version="1.0"?>\n<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" '
        b'"http://www.wapforum.org/DTD/wml_1.1.xml">\n<wml><card id="done" title="Management">'
        b'<p>Settings updated.</p></card></wml>\n')


def _escaped(text):
    """Script text with backslash escapes (\\xNN, \\r, \\n) as bytes."""
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


class Play:
    """One run of a script: the documents it sends and the checks of the
    replies it gets. `subst` fills {name} fields from values saved so far."""

    def __init__(self, steps, status_uri):
        self.steps = steps
        self.status_uri = status_uri
        self.index = 0
        self.vars = {}
        self.failures = []
        self.done = False

    def subst(self, text):
        def one(m):
            if m.group(1) not in self.vars:
                raise ScriptError("{%s} was not saved" % m.group(1))
            return self.vars[m.group(1)]
        return re.sub(r"\{([A-Za-z0-9_]+)\}", one, text)

    def document(self, step=None):
        """The current document: (bytes, content type, the document dict)."""
        s = self.steps[self.index] if step is None else step
        root = []
        have_uri = False
        for name, value in s["root"]:
            if name == "status-uri":
                have_uri = True
                if value == "none":
                    continue
            root.append((name, self.subst(value)))
        if not have_uri:
            root.insert(0, ("status-uri", self.status_uri))
        doc = {"public_id": s["public_id"], "root": root,
               "methods": [[(n, self.subst(v)) for n, v in m] for m in s["methods"]]}
        if s["form"] == "xml":
            return encode_xml(doc), XML_TYPE, doc
        return encode_wbxml(doc), WBXML_TYPE, doc

    def current(self):
        return self.steps[self.index] if self.index < len(self.steps) else None

    def check(self, reply):
        s = self.steps[self.index]
        exp = s["expect"]
        bad = []
        want = exp.get("mmc")
        if want and (reply["mmc"] or "").lower() != want.lower():
            bad.append("mmc=%s, expected %s" % (reply["mmc"], want))
        implied = overall_of(reply["details"])
        if (reply["mmc"] or "").lower() != implied:
            bad.append("mmc=%s but the results give %s" % (reply["mmc"], implied))
        doc_id = dict(s["root"]).get("mmcID")
        want_id = exp.get("mmcID", self.subst(doc_id) if doc_id else None)
        if want_id == "none":
            want_id = None
        if want_id == "*":
            if not reply["mmcID"]:
                bad.append("no mmcID")
        elif want_id is not None and reply["mmcID"] != self.subst(want_id):
            bad.append("mmcID %r, expected %r" % (reply["mmcID"], self.subst(want_id)))
        elif want_id is None and "mmcID" in exp and reply["mmcID"] is not None:
            bad.append("mmcID %r, expected none" % reply["mmcID"])
        if reply["mmcID"]:
            self.vars["session"] = reply["mmcID"]
        if len(reply["details"]) != len(s["details"]):
            bad.append("%d details, expected %d" % (len(reply["details"]), len(s["details"])))
        for k, (got, want) in enumerate(zip(reply["details"], s["details"])):
            for name, value in want.items():
                if name == "save":
                    self.vars[value] = got.get("value", "")
                    continue
                if name in ("part", "part-type"):
                    part = reply["parts"].get(strip_cid(got.get("valueref")))
                    if part is None:
                        bad.append("detail %d: no part for its valueref" % (k + 1))
                    elif name == "part" and part[1] != _escaped(value):
                        bad.append("detail %d: part %r, expected %r" % (k + 1, part[1], value))
                    elif name == "part-type" and (part[0] or "").split(";")[0].strip() != value:
                        bad.append("detail %d: part type %r, expected %r" % (k + 1, part[0], value))
                    continue
                if value == "*":
                    if not got.get(name):
                        bad.append("detail %d: no %s" % (k + 1, name))
                    continue
                if name == "result" and value not in WORDS and value not in ("ok", "error"):
                    raise ScriptError("unknown result word %r" % value)
                value = self.subst(value)
                if value == "absent":
                    if name in got:
                        bad.append("detail %d: %s=%r, expected none" % (k + 1, name, got[name]))
                elif got.get(name) != value:
                    bad.append("detail %d: %s=%r, expected %r" % (k + 1, name, got.get(name), value))
        return bad

    def on_reply(self, content_type, body):
        """Checks a reply to the current document; returns the response:
        ("document", bytes, type), ("page", bytes, type) or ("end", ...),
        and the reply's XML text for the log."""
        s = self.current()
        if s is None or s["kind"] != "document" or s["no_reply"]:
            self.failures.append("a reply came when none was expected")
            self.done = True
            return ("end", b"", "text/plain"), ""
        data, ctype, doc = self.document()
        pid = doc["public_id"]
        try:
            reply, problems, text = read_reply(content_type, body, ctype, pid)
            problems += self.check(reply)
        except (DecodeError, ScriptError) as err:
            problems, text = [str(err)], ""
        except (ValueError, UnicodeError, IndexError, KeyError, TypeError) as err:
            problems, text = ["unreadable reply: %s" % err], ""
        self.failures += ["document %d: %s" % (self.index + 1, p) for p in problems]
        self.index += 1
        nxt = self.current()
        if nxt is None or nxt["kind"] == "end":
            self.done = True
            return ("end", b"OK\n", "text/plain"), text
        if nxt["kind"] == "page":
            self.done = True
            return ("page", PAGE, "text/vnd.wap.wml"), text
        data, ctype, _ = self.document()
        if nxt["no_reply"]:
            self.done = True
        return ("document", data, ctype), text
