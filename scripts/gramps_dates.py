"""Every person's birth and death date in a Gramps XML file, one line each:
"<id> birth <date>" and "<id> death <date>", sorted; <date> is the date
element as Gramps writes it (its name and attributes in order). Used by
scripts/compare-dates."""
import gzip
import sys
import xml.etree.ElementTree as ET

NS = "{http://gramps-project.org/xml/1.7.1/}"
DATES = ("dateval", "daterange", "datespan", "datestr")


def local(tag):
    return tag.split("}", 1)[-1]


def date_text(event):
    for child in event:
        if local(child.tag) in DATES:
            attrs = " ".join(f'{k}="{v}"' for k, v in sorted(child.attrib.items()))
            return f"{local(child.tag)} {attrs}"
    return "none"


def main(path):
    with gzip.open(path) as f:
        root = ET.parse(f).getroot()
    events = {}
    for event in root.iter():
        if local(event.tag) != "event":
            continue
        kind = next((c.text for c in event if local(c.tag) == "type"), "")
        events[event.get("handle")] = (kind, date_text(event))
    lines = []
    for person in root.iter():
        if local(person.tag) != "person":
            continue
        seen = set()
        # The first birth and the first death the person takes part in as its own.
        for ref in person:
            if local(ref.tag) != "eventref" or ref.get("role", "Primary") != "Primary":
                continue
            kind, date = events.get(ref.get("hlink"), ("", ""))
            if kind in ("Birth", "Death") and kind not in seen:
                seen.add(kind)
                # An event without a date (a place alone) gives no date to compare.
                if date != "none":
                    lines.append(f"{person.get('id')} {kind.lower()} {date}")
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
