#!/usr/bin/python3
"""Sends COUNT messages to 127.0.0.1:PORT with smtplib, a new connection for
each, and prints the seconds it took."""
import smtplib
import sys
import time
from email.mime.text import MIMEText


def main():
    port, count = int(sys.argv[1]), int(sys.argv[2])
    body = sys.argv[3] if len(sys.argv) > 3 else "<p>body</p>"
    start = time.perf_counter()
    for i in range(count):
        msg = MIMEText(body, "html", "utf-8")
        msg["Subject"] = "Post %d" % i
        msg["From"] = "me@example.test"
        msg["To"] = "blog@example.test"
        with smtplib.SMTP("127.0.0.1", port) as s:
            s.sendmail("me@example.test", ["blog@example.test"], msg.as_string())
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
