"""The scripted server program: serves a script's replies in order over plain HTTP and over TLS
with its own certificate, and writes the requests it received once its standard input closes.

    python3 scripted_server_check.py PROGRAM WORK_FOLDER
"""

import json
import os
import ssl
import subprocess
import sys
import urllib.error
import urllib.request


def serve(program, folder, script):
    os.makedirs(folder, exist_ok=True)
    script_path = os.path.join(folder, "script.json")
    requests_path = os.path.join(folder, "requests.jsonl")
    with open(script_path, "w", encoding="utf-8") as f:
        json.dump(script, f, ensure_ascii=False)
    server = subprocess.Popen([program, script_path, "--requests", requests_path],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    first = json.loads(server.stdout.readline())
    return server, first, requests_path


def post(url, body, context=None):
    request = urllib.request.Request(url, data=body.encode(), method="POST",
                                     headers={"Content-Type": "application/json", "X-Check": "1"})
    with urllib.request.urlopen(request, timeout=20, context=context) as reply:
        return reply.status, reply.headers.get("Content-Type"), reply.read().decode()


def main():
    program, work = sys.argv[1], sys.argv[2]
    os.environ["no_proxy"] = "127.0.0.1,localhost"
    script = {"routes": [{"method": "POST", "path": "/v1/chat/completions", "replies": [
        {"status": 200, "contentType": "text/event-stream",
         "pieces": ["data: {\"choices\":[{\"delta\":{\"content\":\"при\"}}]}\n", "\ndata: [DONE]\n\n"]},
        {"status": 429, "pieces": ["{\"error\":{\"code\":\"rate_limited\"}}"]},
    ]}]}
    server, first, requests_path = serve(program, os.path.join(work, "plain"), script)
    url = first["base"] + "/v1/chat/completions"
    status, kind, body = post(url, "{\"n\":1}")
    assert status == 200 and kind.startswith("text/event-stream"), (status, kind)
    assert body == "data: {\"choices\":[{\"delta\":{\"content\":\"при\"}}]}\n\ndata: [DONE]\n\n", body
    for _ in range(2):  # the last reply serves every later request
        try:
            post(url, "{\"n\":2}")
            raise AssertionError("429 expected")
        except urllib.error.HTTPError as e:
            assert e.code == 429 and json.loads(e.read())["error"]["code"] == "rate_limited"
    server.stdin.close()
    assert server.wait(timeout=20) == 0
    with open(requests_path, encoding="utf-8") as f:
        requests = [json.loads(line) for line in f]
    assert [r["body"] for r in requests] == ["{\"n\":1}", "{\"n\":2}", "{\"n\":2}"], requests
    assert requests[0]["method"] == "POST" and requests[0]["path"] == "/v1/chat/completions"
    assert ["x-check", "1"] in [[n.lower(), v] for n, v in requests[0]["headers"]], requests[0]["headers"]

    script["tls"] = True
    server, first, _ = serve(program, os.path.join(work, "tls"), script)
    assert first["base"].startswith("https://127.0.0.1:"), first
    context = ssl.create_default_context(cafile=first["certificate"])
    status, _, body = post(first["base"] + "/v1/chat/completions", "{}", context)
    assert status == 200 and body.endswith("data: [DONE]\n\n"), body
    try:
        post(first["base"] + "/v1/chat/completions", "{}", ssl.create_default_context())
        raise AssertionError("an unknown certificate must be refused")
    except urllib.error.URLError as e:
        assert isinstance(e.reason, ssl.SSLCertVerificationError), e
    server.stdin.close()
    assert server.wait(timeout=20) == 0
    print("scripted server: plain and TLS replies, recorded requests")


if __name__ == "__main__":
    main()
