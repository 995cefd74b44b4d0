#!/usr/bin/env python3
"""A stand-in for the managed booth in the supervisor tests: speaks the message channel (four-byte
big-endian length, then JSON) and follows the steps in behaviour.json beside it."""
import json
import os
import socket
import struct
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "behaviour.json")) as f:
    behaviour = json.load(f)


def log(entry):
    entry.update(name=behaviour["name"], pid=os.getpid())
    with open(os.environ["FAKE_BOOTH_LOG"], "a") as f:
        f.write(json.dumps(entry) + "\n")


channel = socket.socket(fileno=int(os.environ["PELLORA_MESSAGE_CHANNEL"]))


def send(message):
    data = json.dumps(message).encode()
    channel.sendall(struct.pack(">I", len(data)) + data)


def read_exact(count):
    data = b""
    while len(data) < count:
        chunk = channel.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def receive():
    header = read_exact(4)
    if header is None:
        return None
    body = read_exact(struct.unpack(">I", header)[0])
    return None if body is None else json.loads(body)


start = receive()
open_fds = sorted(int(fd) for fd in os.listdir("/proc/self/fd"))
log({"got": start, "argv": sys.argv[1:], "fds": open_fds})
for step in behaviour["withRevision" if start and "revision" in start else "first"]:
    if step["do"] == "send":
        send(step["message"])
    elif step["do"] == "exit":
        sys.exit(step["code"])
    elif step["do"] == "kill":
        os.kill(os.getpid(), 9)
    elif step["do"] == "sleep":
        time.sleep(step["seconds"])
    elif step["do"] == "until":
        while True:
            message = receive()
            log({"got": message})
            if message is None or message.get("type") == step["type"]:
                break
sys.exit(0)
