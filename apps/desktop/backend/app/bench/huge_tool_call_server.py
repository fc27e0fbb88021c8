#!/usr/bin/python3
"""A model server for the benchmarks that answers every chat request with one streamed call of the
search tool whose query is BYTES long, as a broken or hostile server may:

    huge_tool_call_server.py BYTES     # prints its port on the first line, serves until killed

It runs as a process of its own so that the answer it holds counts toward no measured run.
"""

import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def answer(size):
    call = {"index": 0, "id": "call_1", "type": "function",
            "function": {"name": "search", "arguments": json.dumps({"query": "q" * size})}}
    event = {"choices": [{"index": 0, "delta": {"tool_calls": [call]}}]}
    return ("data: " + json.dumps(event) + "\n\ndata: [DONE]\n\n").encode()


def main():
    body = answer(int(sys.argv[1]))

    class Handler(BaseHTTPRequestHandler):
        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length", 0)))
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *arguments):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
