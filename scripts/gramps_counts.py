"""Counts of a Gramps XML file: people, families, events, marriages (events
of type Marriage), places, citations, sources and repositories, one
"name count" line each. Used by scripts/compare-details."""
import collections
import gzip
import sys
import xml.etree.ElementTree as ET


def local(tag):
    return tag.split("}", 1)[-1]


def main(path):
    with gzip.open(path) as f:
        root = ET.parse(f).getroot()
    counts = collections.Counter()
    names = {"person": "people", "family": "families", "event": "events", "placeobj": "places",
             "citation": "citations", "source": "sources", "repository": "repositories"}
    for element in root.iter():
        tag = local(element.tag)
        if tag in names and element.get("handle"):
            counts[names[tag]] += 1
        if tag == "event" and element.get("handle"):
            kind = next((c.text for c in element if local(c.tag) == "type"), "")
            if kind == "Marriage":
                counts["marriages"] += 1
    for name in ("people", "families", "events", "marriages", "places", "citations", "sources", "repositories"):
        print(name, counts[name])


if __name__ == "__main__":
    main(sys.argv[1])
