#!/usr/bin/python3
"""Sends COUNT messages to 127.0.0.1:PORT with smtplib, a new connection for
each, and prints the seconds it took.

  smtp_baseline.py PORT COUNT [BODY [DBFILE]]

With DBFILE, each message is followed by the durable work the engine must do
per post: its row is marked posted in an SQLite file in WAL mode with
synchronous=FULL, one UPDATE committed on its own (the fair baseline)."""
import smtplib
import sqlite3
import sys
import time
from email.mime.text import MIMEText


def main():
    port, count = int(sys.argv[1]), int(sys.argv[2])
    body = sys.argv[3] if len(sys.argv) > 3 else "<p>body</p>"
    db = None
    if len(sys.argv) > 4:
        db = sqlite3.connect(sys.argv[4], isolation_level=None)
        db.execute("pragma journal_mode = wal")
        db.execute("pragma synchronous = full")
        db.execute("create table if not exists posts (id integer primary key, status text, publish_on text)")
        db.execute("delete from posts")
        db.executemany("insert into posts (id, status) values (?, 'R')", [(i,) for i in range(count)])
    start = time.perf_counter()
    for i in range(count):
        msg = MIMEText(body, "html", "utf-8")
        msg["Subject"] = "Post %d" % i
        msg["From"] = "me@example.test"
        msg["To"] = "blog@example.test"
        with smtplib.SMTP("127.0.0.1", port) as s:
            s.sendmail("me@example.test", ["blog@example.test"], msg.as_string())
        if db:
            db.execute("update posts set status = 'P', publish_on = coalesce(publish_on, date('now'))"
                       " where id = ?", (i,))
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
