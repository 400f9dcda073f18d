#!/usr/bin/env python3
"""One peer against the service's HTTP and HTTPS listeners over loopback: it cannot exhaust or
spin them, hold up another peer or grow the memory without bound, and the service still ends
cleanly.
Usage: http_peer_test.py --program lumarin --library libvantel.so [unittest args]"""
import multiprocessing
import os
import re
import socket
import ssl
import sys
import threading
import time

import service_process_test as service

CAP = 128  # connections one listener serves at once
NOT_FOUND = b"GET /nothing HTTP/1.1\r\n\r\n"
# Far longer than any answer takes, under a sanitizer on a loaded machine too; a service held
# up by its idle peers made honest clients wait past a minute.
ANSWER_WAIT = 30
# Needs no reader, and its answer passes through all the answer buffers.
MUTE = b"GET /api/Kestor_Mute?ISMUTE=true HTTP/1.1\r\n\r\n"
# Card operations: each waits for the reader, about 0.1 s without one.
STATUS = b"GET /api/getStatus HTTP/1.1\r\n\r\n"
VERSION = b"GET /api/getVersion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


def proc(pid, name):
    with open(f"/proc/{pid}/{name}") as file:
        return file.read()


def cpu_seconds(pid):
    fields = proc(pid, "stat").rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def served_again(port):
    for _ in range(100):
        try:
            if service.http_status(port) == service.NO_ROUTE:
                return True
        except OSError:
            time.sleep(0.05)
    return False


def honest_status(port, tls=False):
    """The status line of an honest client's answer, TLS handshake first when `tls`."""
    peer = socket.create_connection(("127.0.0.1", port), timeout=ANSWER_WAIT)
    if tls:
        peer = tls_context().wrap_socket(peer)
    with peer:
        peer.sendall(NOT_FOUND)
        return peer.recv(4096).split(b"\r\n", 1)[0]


def closed_by_service(peer):
    try:
        return peer.recv(1) == b""
    except ConnectionResetError:
        return True


def sent(peer, data):
    try:
        peer.sendall(data)
        return True
    except OSError:
        return False


class Peers:
    """`count` threads, each running `body(*args)` as one peer until `stop`; they count what
    befalls them by name."""

    def __init__(self, count, body, *args):
        self.lock = threading.Lock()
        self.connected = self.closed = 0
        self.ended = threading.Event()
        self.threads = [threading.Thread(target=body, args=args) for _ in range(count)]
        for thread in self.threads:
            thread.start()

    def count(self, name):
        with self.lock:
            setattr(self, name, getattr(self, name) + 1)

    def wait(self, name, count):
        for _ in range(ANSWER_WAIT * 20):
            if getattr(self, name) >= count:
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        self.ended.set()
        for thread in self.threads:
            thread.join(60)


class Squatters(Peers):
    """`count` peers that each hold a connection to `port` without ever sending a whole
    request: silent, or one byte every `drip` seconds. A peer whose connection the service
    closes connects again unless `once`."""

    def __init__(self, port, count, drip=None, once=False):
        super().__init__(count, self.squat, port, drip, once)

    def squat(self, port, drip, once):
        while not self.ended.is_set():
            try:
                peer = socket.create_connection(("127.0.0.1", port), timeout=5)
            except OSError:  # a listener not bound yet, on its own thread, or a full queue
                time.sleep(0.01)
                continue
            with peer:
                self.count("connected")
                peer.settimeout(drip or 0.2)
                while not self.ended.is_set():
                    try:
                        if closed_by_service(peer):
                            self.count("closed")
                            break
                    except socket.timeout:
                        if drip and not sent(peer, b"G"):  # closed as it sent
                            self.count("closed")
                            break
            if once:
                return


class PeerProcess:
    """`count` peers, each a thread running `peer(port, *args)` until `ended`, in a process of
    their own, so that an honest client's times here are the service's, not those of this
    process's threads. They count what befalls them in the shared values named `counts`."""

    def __init__(self, counts, port, count, *args):
        for name in counts:
            setattr(self, name, multiprocessing.Value("i", 0))
        self.ended = multiprocessing.Event()
        self.process = multiprocessing.Process(target=self.run, args=(port, count, args))
        self.process.start()

    def run(self, port, count, args):
        threads = [threading.Thread(target=self.peer, args=(port, *args)) for _ in range(count)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    def count(self, name, added=1):
        value = getattr(self, name)
        with value.get_lock():
            value.value += added

    def wait(self, name, count):
        for _ in range(ANSWER_WAIT * 20):
            if getattr(self, name).value >= count:
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        self.ended.set()
        self.process.join(60)


class NonReaders(PeerProcess):
    """`count` peers that send requests to `port` without pause and never read an answer,
    counted stuck once their sends no longer go out. A peer whose connection the service
    ends connects again."""

    REQUESTS = NOT_FOUND * 1000

    def __init__(self, port, count, tls=False):
        super().__init__(["stuck"], port, count, tls)

    def peer(self, port, tls):
        while not self.ended.is_set():
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=5) as peer:
                    if tls:
                        peer = tls_context().wrap_socket(peer)
                    peer.settimeout(1)
                    stuck = False
                    while not self.ended.is_set():
                        try:
                            peer.sendall(self.REQUESTS)
                        except socket.timeout:
                            if not stuck:
                                stuck = True
                                self.count("stuck")
            except (OSError, ssl.SSLError):
                time.sleep(0.01)


class ReaderQueue(PeerProcess):
    """`count` keep-alive connections to `port` that each keep two card requests pending, one
    more sent at each answer; one the service closes is opened again. They count their
    connections and answers."""

    def __init__(self, port, count):
        super().__init__(["connected", "answered"], port, count)

    def peer(self, port):
        while not self.ended.is_set():
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=5) as peer:
                    self.count("connected")
                    peer.settimeout(0.5)
                    peer.sendall(STATUS * 2)
                    received = b""
                    while not self.ended.is_set():
                        try:
                            data = peer.recv(65536)
                        except socket.timeout:
                            continue
                        if not data:
                            break
                        answers, received = whole_answers(received + data)
                        self.count("answered", len(answers))
                        peer.sendall(STATUS * len(answers))
            except OSError:
                time.sleep(0.01)


def add(value, count):
    with value.get_lock():
        value.value += count


def whole_answers(received):
    """The whole answers at the start of `received`, and the bytes after them."""
    answers = []
    while b"\r\n\r\n" in received:
        head, rest = received.split(b"\r\n\r\n", 1)
        length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
        if len(rest) < length:
            break
        answers.append(head + b"\r\n\r\n" + rest[:length])
        received = rest[length:]
    return answers, received


def timed_answer(port, request, wait=ANSWER_WAIT * 4):
    """An honest client's answer on a new connection (b"" when it was closed or reset
    unanswered) and the seconds it took."""
    start = time.monotonic()
    received = b""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=wait) as peer:
            peer.sendall(request)
            answers = []
            while not answers:
                data = peer.recv(65536)
                if not data:
                    break
                answers, received = whole_answers(received + data)
    except OSError:
        answers = []
    return (answers[0] if answers else b""), time.monotonic() - start


def answer(status):
    """A fixed answer of the service, byte for byte."""
    return (b"HTTP/1.1 " + status + b"\r\nContent-Type: text/json;charset=UTF-8\r\n"
            b"Content-Length: 0\r\nAccess-Control-Allow-Credentials:true\r\n"
            b"Access-Control-Allow-Origin:*\r\nAccess-Control-Allow-Private-Network: true\r\n\r\n")


def tls_context():
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


def threads_of(pid):
    return int(re.search(r"Threads:\s+(\d+)", proc(pid, "status")).group(1))


def threads_drop_to(pid, count):
    for _ in range(ANSWER_WAIT * 20):
        if threads_of(pid) < count:
            return True
        time.sleep(0.05)
    return False


class HttpPeer(service.ServiceTestCase):
    def service(self, **options):
        http, https, websocket = service.free_ports(3)
        self.https = https
        self.folder = service.ServiceFolder(
            self.root, {"http": http, "https": https, "websocket": websocket}, log="1")
        return self.start(self.folder, **options), http

    def ask(self, port, request):
        """A new connection to `port`, left open, or the connection `port` if it is one, and the
        answer to its request (empty when none came within 2 s, or when the service closed the
        connection)."""
        peer = port
        if isinstance(port, int):
            peer = service.connect(port)
            self.addCleanup(peer.close)
        peer.sendall(request)
        peer.settimeout(2)
        try:
            return peer, peer.recv(4096)
        except socket.timeout:
            return peer, b""

    def test_out_of_descriptors_accepting_pauses_and_serves_again_once_they_are_free(self):
        process, port = self.service(descriptors=64)
        held, answer = [], b"answered"
        while answer and len(held) < 100:
            peer, answer = self.ask(port, NOT_FOUND)
            held.append(peer)
        self.assertEqual(answer, b"")  # it waits in the queue while every accept fails
        before = cpu_seconds(process.pid)
        time.sleep(1)
        self.assertLess(cpu_seconds(process.pid) - before, 0.3)
        for peer in held:
            peer.close()
        self.assertTrue(served_again(port))
        self.assertEqual(service.stop(process), (0, ""))

    def test_idle_connections_hold_little_and_the_one_idle_longest_gives_way_beyond_the_cap(self):
        process, port = self.service()
        rss = lambda: int(re.search(r"VmRSS:\s+(\d+)", proc(process.pid, "status")).group(1))
        # The first answer brings in what the service keeps for good (the reader library's).
        served = [self.ask(port, MUTE)]
        before = rss()
        served += [self.ask(port, MUTE) for _ in range(CAP - 1)]
        self.assertTrue(all(answer.startswith(b"HTTP/1.1 200 OK") for _, answer in served))
        if not service.sanitized_program():
            # Holding its answer buffers, each one took about 700 KiB.
            self.assertLess((rss() - before) / (CAP - 1), 64)
        _, answer = self.ask(port, MUTE)
        self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK"))
        self.assertTrue(closed_by_service(served[0][0]))
        self.assertEqual(self.ask(served[1][0], MUTE)[1], answer)  # the next stays served
        served.pop()[0].close()
        self.assertTrue(served_again(port))
        self.assertEqual(service.stop(process), (0, ""))
        with open(os.path.join(self.folder.temp, "server_debug.log"), "rb") as log:
            self.assertIn(b": connection cut off for a new one: 128 connections open\n", log.read())

    def test_https_peers_that_never_begin_their_handshake_hold_up_no_honest_client(self):
        process, _ = self.service()
        squatters = Squatters(self.https, 5)
        self.addCleanup(squatters.stop)
        self.assertTrue(squatters.wait("connected", 5))
        for _ in range(3):
            self.assertEqual(honest_status(self.https, tls=True), service.NO_ROUTE)

    def test_a_listener_full_of_idle_peers_makes_room_for_an_honest_client(self):
        process, http = self.service()
        for port, tls in ((http, False), (self.https, True)):
            with self.subTest(tls=tls):
                squatters = Squatters(port, CAP)
                self.addCleanup(squatters.stop)
                self.assertTrue(squatters.wait("connected", CAP))
                for _ in range(3):
                    self.assertEqual(honest_status(port, tls), service.NO_ROUTE)
                self.assertGreater(squatters.closed, 0)
                squatters.stop()
        self.assertEqual(service.stop(process), (0, ""))

    def test_peers_that_never_read_their_answers_hold_up_no_honest_client(self):
        process, http = self.service()
        # Shut out, an honest client is refused at once; served is what counts. The bound is a
        # guard with room for a busy machine (served in under 0.6 s when measured apart).
        wait = 10
        for port, tls in ((http, False), (self.https, True)):
            with self.subTest(tls=tls):
                flood = NonReaders(port, CAP, tls)
                self.addCleanup(flood.stop)
                self.assertTrue(flood.wait("stuck", CAP))
                for _ in range(3):
                    start = time.monotonic()
                    self.assertEqual(honest_status(port, tls), service.NO_ROUTE)
                    self.assertLess(time.monotonic() - start, wait)
                # A connection per place, those cut off still ending, the listeners and the
                # program's own.
                self.assertLess(threads_of(process.pid), CAP + 32 + 16)
                flood.stop()
                # Their threads end with their peers, before the other listener's turn.
                self.assertTrue(threads_drop_to(process.pid, 32 + 16))
        self.assertEqual(service.stop(process), (0, ""))

    def test_an_honest_request_is_answered_in_its_turn_beside_connections_keeping_card_requests_queued(self):
        process, http = self.service()
        self.assertTrue(served_again(http))  # listening
        expected, _ = timed_answer(http, VERSION)
        self.assertTrue(expected.startswith(b"HTTP/1.1 200 OK"))
        figures = []
        for count in (8, 32, CAP):
            with self.subTest(count=count):
                queue = ReaderQueue(http, count)
                try:
                    self.assertTrue(queue.wait("connected", count))
                    self.assertTrue(queue.wait("answered", count))  # the queue is full and moves
                    before, start = queue.answered.value, time.monotonic()
                    answer, seconds = timed_answer(http, VERSION)
                    # Card operations one at a time: each takes about this long now.
                    operation = (time.monotonic() - start) / max(queue.answered.value - before, 1)
                finally:
                    queue.stop()
                figures.append(f"  beside {count} connections keeping two card requests each "
                               f"pending: an honest request answered in {seconds:.2f} s, a card "
                               f"operation {operation:.3f} s")
                self.assertEqual(answer, expected)
                # It waits only for the requests ahead of it, one of each connection, and for
                # a place: a guard with room for a busy machine.
                self.assertLess(seconds, 2 * (count + 2) * operation + 1)
        print("\n" + "\n".join(figures), file=sys.stderr)
        self.assertEqual(service.stop(process), (0, ""))

    def test_a_peer_that_never_reads_is_closed_the_send_limit_after_its_sends_block(self):
        process, http = self.service()
        self.assertTrue(served_again(http))  # listening
        after_block = {}

        def never_read(port, tls):
            peer = service.connect(port)
            if tls:
                peer = tls_context().wrap_socket(peer)
            peer.settimeout(0.5)
            blocked = None
            with peer:
                while blocked is None or time.monotonic() - blocked < 60:
                    try:
                        peer.sendall(NonReaders.REQUESTS)
                    except socket.timeout:
                        blocked = blocked or time.monotonic()
                    except (OSError, ssl.SSLError):  # closed by the service
                        break
            after_block[tls] = time.monotonic() - blocked if blocked else None

        self.run_together([lambda: never_read(http, False), lambda: never_read(self.https, True)])
        print(f"\n  a peer that never reads closed {after_block[False]:.1f} s (HTTP) and "
              f"{after_block[True]:.1f} s (HTTPS) after its sends blocked", file=sys.stderr)
        for tls, seconds in after_block.items():
            # 10 s without a byte going out of the service's answer; an answer that went on
            # blocking after part of it went out took 20. A guard for a busy machine.
            self.assertLess(seconds, 15, tls)
        self.assertEqual(service.stop(process), (0, ""))

    def test_each_request_is_answered_once_and_in_order_however_its_bytes_come(self):
        process, http = self.service()
        not_found, other_method = answer(b"404 OK"), answer(b"200 OK")
        referer = b"Referer: http://127.0.0.1/" + b"r" * 1200 + b"\r\n"
        cases = (
            ([b"GET /nothing HTTP/1.1\r\n", b"Host: 127.0.0.1\r\n\r\n"], not_found),
            ([b"POST /nothing HTTP/1.1\r\nContent-Length: 7\r\n\r\n", b"{\"a\":1}"], not_found),
            ([b"GET /nothing HTTP/1.1\r\n" + referer + b"\r\n"], not_found),
            ([NOT_FOUND + b"OPTIONS / HTTP/1.1\r\n\r\n" + NOT_FOUND],
             not_found + other_method + not_found),
        )
        for port, tls in ((http, False), (self.https, True)):
            peer = service.connect(port)
            peer.settimeout(ANSWER_WAIT)
            if tls:
                peer = tls_context().wrap_socket(peer)
            with peer:
                for pieces, answers in cases:
                    for piece in pieces:
                        peer.sendall(piece)
                        time.sleep(0.3)
                    received = b""
                    while len(received) < len(answers):
                        received += peer.recv(4096)
                    peer.settimeout(0.3)
                    with self.assertRaises((socket.timeout, ssl.SSLError)):
                        received += peer.recv(4096)  # nothing more: no answer of its own
                    peer.settimeout(ANSWER_WAIT)
                    self.assertEqual(received, answers, (tls, pieces[0][:30]))
        self.assertEqual(service.stop(process), (0, ""))

    def test_a_request_not_whole_in_time_is_closed_and_an_idle_page_is_left_alone(self):
        process, http = self.service()
        page, answer = self.ask(http, NOT_FOUND)
        squatters = [Squatters(port, 2, drip, once=True)
                     for port in (http, self.https) for drip in (None, 3)]
        for each in squatters:
            self.addCleanup(each.stop)
        for each in squatters:
            self.assertTrue(each.wait("closed", 2))
        self.assertEqual(self.ask(page, NOT_FOUND)[1], answer)
        self.assertEqual(service.stop(process), (0, ""))

    def test_after_a_storm_of_connections_sigterm_under_load_ends_the_service_cleanly(self):
        process, port = self.service()

        def storm():
            for _ in range(100):
                try:  # a full listener queue drops the SYN: no wait for a second try
                    socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                except OSError:
                    pass

        self.run_together([storm] * 4)
        self.assertTrue(served_again(port))
        self.assertEqual(self.stop_under_load(process, port, NOT_FOUND, 50, 500)[0], [(0, "")])

    def test_keep_alive_clients_polling_the_reader_while_sigterm_comes_end_cleanly(self):
        # Refusals come on many threads at once, and under ThreadSanitizer any race in them
        # ends the program with a report.
        process, port = self.service()
        refused = b'{"resultFlag":-1,"errorMsg":"\xe7\xab\xaf\xe5\x8f\xa3\xe6\x89\x93\xe5\xbc\x80\xe5\xa4\xb1\xe8\xb4\xa5"}'
        version = b"GET /api/getVersion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        result, bodies = self.stop_under_load(process, port, version, 40, 200)
        self.assertEqual(result, [(0, "")])
        self.assertLessEqual(len(bodies - {refused}), 1, bodies)  # the version, or refused

    def stop_under_load(self, process, port, request, clients, before):
        """`clients` keep-alive clients that send `request` again at each answer; the service
        is stopped after `before` answers. Its exit (none when it was not stopped) and the
        bodies of the answers."""
        answers, ended, result, bodies = threading.Semaphore(0), threading.Event(), [], set()

        def client():
            while not ended.is_set():
                try:
                    with socket.create_connection(("127.0.0.1", port), timeout=5) as peer:
                        while not ended.is_set():
                            peer.sendall(request)
                            answer = peer.recv(4096)
                            if not answer:
                                break
                            bodies.add(answer.split(b"\r\n\r\n", 1)[-1])
                            answers.release()
                except OSError:
                    time.sleep(0.01)

        def load_then_stop():
            try:
                if all(answers.acquire(timeout=30) for _ in range(before)):
                    result.append(service.stop(process))
            finally:
                ended.set()

        self.run_together([client] * clients + [load_then_stop])
        return result, bodies

    def run_together(self, bodies):
        threads = [threading.Thread(target=body) for body in bodies]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
        self.assertFalse(any(thread.is_alive() for thread in threads))


if __name__ == "__main__":
    service.main()
