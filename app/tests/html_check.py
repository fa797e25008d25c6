"""Reads a web page with html.parser and prints the applet's parameters,
one "name=value" per line, as a reader of the page would get them."""
import html.parser
import sys


class Params(html.parser.HTMLParser):
    def handle_starttag(self, tag, attrs):
        if tag == "param":
            a = dict(attrs)
            sys.stdout.write("%s=%s\n" % (a["name"], a["value"]))


Params().feed(open(sys.argv[1], encoding="latin-1").read())
