"""Parses an HTML page as HTML5 in strict mode and tells what a reader gets from it.

Usage: html_check.py FILE. Exit 1 with the first parse error; else prints one line per
fact: "tags" and the element names in document order, "h1" and "footer" with their texts.
"""
import sys

import html5lib


def text_of(element):
    return "".join(element.itertext()) if element is not None else ""


def main(path):
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        with open(path, "rb") as page:
            document = parser.parse(page)
    except html5lib.html5parser.ParseError as error:
        print("parse error:", error)
        return 1
    tags = [element.tag for element in document.iter() if isinstance(element.tag, str)]
    print("tags", " ".join(tags))
    print("h1", text_of(document.find(".//h1")))
    print("footer", text_of(document.find(".//footer")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
