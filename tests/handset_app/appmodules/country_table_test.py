#!/usr/bin/env python3
"""Checks data/net/countries.tsv against Debian's own data: the mobile
country codes against mobile-broadband-provider-info's provider list and
the dialling codes against python3-phonenumbers' metadata."""
import collections
import os
import sys
import unittest
import xml.etree.ElementTree as ET

try:
    import phonenumbers
except ImportError:  # an interpreter other than Debian's
    sys.path.append("/usr/lib/python3/dist-packages")
    import phonenumbers

PROVIDERS = "/usr/share/mobile-broadband-provider-info/serviceproviders.xml"
TABLE = os.path.join(os.path.dirname(__file__), "..", "..", "..", "data", "net", "countries.tsv")


def read_table(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f
                if line.strip() and not line.startswith("#")]


def provider_countries(path):
    """Mobile country code -> the ISO codes of the countries that use it."""
    by_mcc = collections.defaultdict(set)
    for country in ET.parse(path).getroot().iter("country"):
        for net in country.iter("network-id"):
            by_mcc[net.get("mcc")].add(country.get("code").upper())
    return by_mcc


def faults(rows, by_mcc):
    found = []
    listed = set()
    for mcc, dial, iso, name, _pref, _lang in rows:
        listed.add(mcc)
        if mcc in by_mcc and iso not in by_mcc[mcc]:
            found.append("%s %s: the providers give %s" % (mcc, name, sorted(by_mcc[mcc])))
        expected = phonenumbers.country_code_for_region(iso)
        if expected != int(dial):
            found.append("%s %s: dialling code %s, phonenumbers gives %d" % (mcc, name, dial, expected))
    for mcc in sorted(set(by_mcc) - listed):
        found.append("%s (%s) missing" % (mcc, ", ".join(sorted(by_mcc[mcc]))))
    return found


class CountryTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.by_mcc = provider_countries(PROVIDERS)

    def test_table_agrees_with_debian_data(self):
        self.assertEqual(faults(read_table(TABLE), self.by_mcc), [])

    def test_wrong_rows_are_found(self):
        rows = [
            ["202", "30", "GR", "Greece", "255", "1"],
            ["204", "32", "NL", "Netherlands", "255", "1"],  # dialling code of Belgium
            ["206", "32", "FR", "Belgium", "3", "1"],         # country of another code
        ]
        by_mcc = {"202": {"GR"}, "204": {"NL"}, "206": {"BE"}, "208": {"FR"}}
        found = faults(rows, by_mcc)
        self.assertEqual(len(found), 4, found)
        self.assertTrue(any(f.startswith("204 ") and "dialling" in f for f in found))
        self.assertTrue(any(f.startswith("206 ") and "providers" in f for f in found))
        self.assertTrue(any(f.startswith("206 ") and "dialling" in f for f in found))
        self.assertIn("208 (FR) missing", found)


if __name__ == "__main__":
    unittest.main()
