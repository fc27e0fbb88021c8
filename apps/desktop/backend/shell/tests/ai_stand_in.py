"""A scripted chat-completions server on the loopback, for the assistant's window scenarios.

    with StandIn(deltas=40, delay=0.05) as server:
        server.base_url   # http://127.0.0.1:PORT/v1

With `long_answer` the final answer goes on with a list of numbered words, `deltas` pieces in
all. It answers "/v1/models" with one model and "/v1/chat/completions" by a fixed script that reads
only what the request says:
- a request whose last message is a tool result gets the final answer, streamed in `deltas`
  pieces `delay` seconds apart; it cites the block of the document text that holds EDITED_OLD;
- a question containing ROTATE_REQUEST or ROTATE_REQUEST_LATIN proposes to turn page 2
  (propose_actions);
- the connection test's question gets "готов";
- any other question proposes EDITED_OLD → EDITED_NEW (propose_edits).
Answers are streamed as server-sent events when the request asks for a stream, else one JSON.
"""

import json
import re
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODEL = 'stand-in'
EDITED_OLD = '100 000'
EDITED_NEW = '200 000'
ROTATE_REQUEST = 'Повернуть стр. 2'
# The same request as xdotool types it without fail (see window_e2e.py's TYPED_TEXT_NOTE).
ROTATE_REQUEST_LATIN = 'rotate page 2'
PROBE_QUESTION = 'Ответь одним словом'


def message_text(message):
    content = message.get('content')
    if isinstance(content, list):
        return ' '.join(part.get('text', '') for part in content if isinstance(part, dict))
    return content if isinstance(content, str) else ''


def asks_rotation(question):
    return ROTATE_REQUEST in question or ROTATE_REQUEST_LATIN in question


def cited_label(messages):
    """The label of the block whose line holds EDITED_OLD, as the document text gives it."""
    for message in messages:
        found = re.search(r'\[(стр\. \d+, b\d+)\][^\n]*' + re.escape(EDITED_OLD), message_text(message))
        if found:
            return found.group(1)
    return 'стр. 1'


class StandIn:
    def __init__(self, deltas=40, delay=0.05, long_answer=False):
        self.deltas = deltas
        self.delay = delay
        # A final answer long enough for every piece to carry a few words of its own.
        self.long_answer = long_answer
        self.requests = []
        stand_in = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path.rstrip('/').endswith('/models'):
                    self.send_json({'object': 'list', 'data': [{'id': MODEL, 'object': 'model'}]})
                else:
                    self.send_json({'error': {'message': 'not found'}}, 404)

            def do_POST(self):
                length = int(self.headers.get('Content-Length', 0))
                body = json.loads(self.rfile.read(length) or b'{}')
                stand_in.requests.append(body)
                if not self.path.rstrip('/').endswith('/chat/completions'):
                    self.send_json({'error': {'message': 'not found'}}, 404)
                    return
                reply = stand_in.reply(body.get('messages', []))
                if body.get('stream'):
                    self.stream(reply)
                else:
                    self.send_json(stand_in.whole(reply))

            def send_json(self, value, status=200):
                data = json.dumps(value, ensure_ascii=False).encode()
                self.send_response(status)
                self.send_header('Content-Type', 'application/json')
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def stream(self, reply):
                self.send_response(200)
                self.send_header('Content-Type', 'text/event-stream')
                self.send_header('Cache-Control', 'no-cache')
                self.send_header('Connection', 'close')
                self.end_headers()
                for chunk in stand_in.chunks(reply):
                    self.wfile.write(f'data: {json.dumps(chunk, ensure_ascii=False)}\n\n'.encode())
                    self.wfile.flush()
                self.wfile.write(b'data: [DONE]\n\n')
                self.wfile.flush()
                self.close_connection = True

        self.server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    @property
    def base_url(self):
        return f'http://127.0.0.1:{self.server.server_address[1]}/v1'

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()

    def reply(self, messages):
        """('text', pieces) or ('tool', name, arguments) for the conversation so far."""
        last = messages[-1] if messages else {}
        if last.get('role') == 'tool':
            asked = next((message_text(m) for m in reversed(messages) if m.get('role') == 'user'), '')
            if asks_rotation(asked):
                return ('text', self.pieces('Предложил повернуть стр. 2 [стр. 2].'))
            text = (f'Сумма договора указана в тексте [{cited_label(messages)}]. '
                    f'Предлагаю заменить {EDITED_OLD} на {EDITED_NEW}.')
            if self.long_answer:
                text += ''.join(f'\n- пункт {i} **условие** [стр. 1]' if i % 10 == 0 else f' слово {i}'
                                for i in range(self.deltas))
            return ('text', self.pieces(text))
        question = message_text(last)
        if PROBE_QUESTION in question:
            return ('text', ['готов'])
        if asks_rotation(question):
            return ('tool', 'propose_actions',
                    {'actions': [{'kind': 'rotate_pages', 'pages': [2], 'degrees': 90, 'reason': 'по просьбе'}]})
        return ('tool', 'propose_edits',
                {'edits': [{'old': EDITED_OLD, 'new': EDITED_NEW, 'reason': 'сумма по допсоглашению'}]})

    def pieces(self, text):
        """The text cut into `deltas` pieces (the last one takes the rest)."""
        count = max(1, min(self.deltas, len(text)))
        size = max(1, len(text) // count)
        cuts = [text[i * size:(i + 1) * size] for i in range(count - 1)]
        return cuts + [text[(count - 1) * size:]]

    def chunks(self, reply):
        base = {'id': 'stand-in', 'object': 'chat.completion.chunk', 'model': MODEL}
        if reply[0] == 'tool':
            _, name, arguments = reply
            call = {'index': 0, 'id': 'call_1', 'type': 'function',
                    'function': {'name': name, 'arguments': json.dumps(arguments, ensure_ascii=False)}}
            yield {**base, 'choices': [{'index': 0, 'delta': {'role': 'assistant', 'tool_calls': [call]},
                                        'finish_reason': None}]}
            yield {**base, 'choices': [{'index': 0, 'delta': {}, 'finish_reason': 'tool_calls'}]}
            return
        for piece in reply[1]:
            yield {**base, 'choices': [{'index': 0, 'delta': {'content': piece}, 'finish_reason': None}]}
            if self.delay:
                time.sleep(self.delay)
        yield {**base, 'choices': [{'index': 0, 'delta': {}, 'finish_reason': 'stop'}],
               'usage': {'prompt_tokens': 10, 'completion_tokens': 10}}

    def whole(self, reply):
        if reply[0] == 'tool':
            _, name, arguments = reply
            message = {'role': 'assistant', 'content': None, 'tool_calls': [
                {'id': 'call_1', 'type': 'function',
                 'function': {'name': name, 'arguments': json.dumps(arguments, ensure_ascii=False)}}]}
            finish = 'tool_calls'
        else:
            message = {'role': 'assistant', 'content': ''.join(reply[1])}
            finish = 'stop'
        return {'id': 'stand-in', 'object': 'chat.completion', 'model': MODEL,
                'choices': [{'index': 0, 'message': message, 'finish_reason': finish}],
                'usage': {'prompt_tokens': 10, 'completion_tokens': 10}}
