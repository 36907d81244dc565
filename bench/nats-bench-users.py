#!/usr/bin/python3
# The bench cluster's users for NATS (included by each node's configuration): one per relay and
# one per box (its SN), each password stored as a bcrypt hash of the given cost, and each box
# allowed only its own subjects, as the broker's rules for Mosquitto allow only its own topics.
# Reads "USER password" lines (the relays first, marked by names that are no SN) on standard
# input, so that no password is ever on a command line; writes the authorization block.
#   nats-bench-users.py COST < passwords > users.conf
import multiprocessing
import sys
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import crypt  # noqa: E402

cost = int(sys.argv[1])
rounds = 1 << cost


def user_line(line):
    user, password = line.split()
    hashed = crypt.crypt(password, crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=rounds))
    if user.startswith("relay"):
        # A relay: every box's orders and status questions out, their answers and states in.
        # Its answers come on a topic of its own, ambrel/box/SN/ack/ID; boxes of an earlier
        # version answer on ambrel/box/SN/ack. Its check after connecting is read back at QoS 1,
        # which NATS delivers through $MQTT.sub.
        allow = ('publish: {allow: ["ambrel.box.*.wake", "ambrel.box.*.status", '
                 '"ambrel.box.access-check.wake"]}, '
                 'subscribe: {allow: ["ambrel.box.*.ack.*", "ambrel.box.*.ack", '
                 '"ambrel.box.*.state", "ambrel.box.access-check.wake", "$MQTT.sub.>"]}')
    else:
        allow = (f'publish: {{allow: ["ambrel.box.{user}.>"]}}, '
                 f'subscribe: {{allow: ["ambrel.box.{user}.wake", "ambrel.box.{user}.status"]}}')
    return f'    {{user: "{user}", password: "{hashed}", permissions: {{{allow}}}}}'


if __name__ == "__main__":
    print("authorization {\n  users = [")
    # bcrypt is slow on purpose: every core hashes.
    with multiprocessing.Pool() as pool:
        for entry in pool.imap(user_line, sys.stdin, chunksize=256):
            print(entry)
    print("  ]\n}")
