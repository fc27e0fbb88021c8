// Reads streamed chat completions with the official openai client: one request per scripted
// stream, in order, against the base address given. Prints, for each, the content, the tool calls
// assembled from their fragments, the finish reason and the usage, as one JSON array.
//   node read-streams.mjs BASE_URL COUNT

import OpenAI from 'openai';

const [base, count] = process.argv.slice(2);
const client = new OpenAI({ baseURL: base, apiKey: 'sk-test', maxRetries: 0, timeout: 20000 });
const replies = [];
for (let i = 0; i < Number(count); i++) {
  const stream = await client.chat.completions.create({
    model: 'm',
    messages: [{ role: 'user', content: 'x' }],
    stream: true,
    stream_options: { include_usage: true },
  });
  const reply = { content: '', deltas: [], tool_calls: [], finish_reason: null, prompt_tokens: 0, completion_tokens: 0 };
  for await (const chunk of stream) {
    if (chunk.usage) {
      reply.prompt_tokens = chunk.usage.prompt_tokens ?? 0;
      reply.completion_tokens = chunk.usage.completion_tokens ?? 0;
    }
    const choice = chunk.choices?.[0];
    if (!choice) continue;
    if (choice.finish_reason) reply.finish_reason = choice.finish_reason;
    const delta = choice.delta ?? {};
    if (typeof delta.content === 'string' && delta.content !== '') {
      reply.content += delta.content;
      reply.deltas.push(delta.content);
    }
    for (const call of delta.tool_calls ?? []) {
      const slot = (reply.tool_calls[call.index] ??= { id: '', name: '', arguments: '' });
      if (call.id) slot.id = call.id;
      if (call.function?.name) slot.name += call.function.name;
      if (call.function?.arguments) slot.arguments += call.function.arguments;
    }
  }
  replies.push(reply);
}
process.stdout.write(JSON.stringify(replies));
