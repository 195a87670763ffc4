#!/usr/bin/python3
"""Rewrites posts with a synonym list and a link list the way a short script
would: one compiled alternation per list (word boundaries, case ignored) and a
dict look-up per match. Reads DIR/terms.tsv (term, words...), DIR/links.tsv
(anchor, address) and DIR/posts.txt (posts separated by \\x1e); prints the
seconds the rewrite took and a checksum of the output."""
import random
import re
import sys
import time


def alternation(words):
    ordered = sorted(words, key=len, reverse=True)
    return re.compile(r"\b(?:" + "|".join(re.escape(w) for w in ordered) + r")\b", re.IGNORECASE)


def main():
    folder = sys.argv[1]
    with open(folder + "/terms.tsv", encoding="utf-8") as f:
        terms = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    with open(folder + "/links.tsv", encoding="utf-8") as f:
        links = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    with open(folder + "/posts.txt", encoding="utf-8") as f:
        posts = f.read().split("\x1e")

    start = time.perf_counter()
    synonyms = {t[0].lower(): t[1:] for t in terms}
    anchors = {a.lower(): '<a href="%s">%s</a>' % (u, a) for a, u in links}
    synonym_re = alternation(synonyms)
    link_re = alternation(anchors)
    draw = random.Random(1)
    out = []
    for post in posts:
        post = synonym_re.sub(lambda m: draw.choice(synonyms[m.group(0).lower()]), post)
        post = link_re.sub(lambda m: anchors[m.group(0).lower()], post)
        out.append(post)
    seconds = time.perf_counter() - start
    print("%.6f %d" % (seconds, sum(len(p) for p in out)))


if __name__ == "__main__":
    main()
