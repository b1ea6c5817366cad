// Runs a plan of tool calls with the official SDK client and prints what
// the server answered as one JSON object: the server's identity, the tool
// list and one result per call (a protocol error as {protocolError}).
import { readFileSync } from 'node:fs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

// "fetch failed" alone hides why: the causes beneath it, each with its code.
function describe(e) {
  const parts = [];
  for (let c = e; c; c = c.cause) parts.push(`${c.name ?? 'Error'}: ${c.message}${c.code ? ` [${c.code}]` : ''}`);
  return parts.join(' <- ');
}

// Holds the event loop for `ms`, as a starved machine does while the client
// compiles the output schemas of the tool list.
function holdLoop(ms) {
  const until = Date.now() + ms;
  while (Date.now() < until);
}

// The client holds the event loop for as long as it compiles the output
// schemas of the tool list: half a second here, several on a loaded machine.
// A pooled connection may go idle past the server's Keep-Alive timeout in
// that time and the server close it, and fetch would write the next request
// on it before reading the close ("other side closed"). Each request waits
// for a turn of the loop that reads the sockets first.
const afterSocketsRead = () => new Promise((resolve) => setTimeout(() => setImmediate(resolve), 0));

const [url, planFile] = process.argv.slice(2);
const plan = JSON.parse(readFileSync(planFile, 'utf8'));
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: plan.headers ?? {} },
  fetch: async (input, init) => {
    await afterSocketsRead();
    return fetch(input, init);
  },
});
const client = new Client({ name: 'zeq-movie-e2e-client', version: '1.0.0' });
try {
  await client.connect(transport);
  const out = { server: client.getServerVersion(), tools: (await client.listTools()).tools, results: [] };
  holdLoop(plan.holdAfterListMs ?? 0);
  for (const call of plan.calls ?? []) {
    try {
      out.results.push(await client.callTool({ name: call.name, arguments: call.arguments }));
    } catch (e) {
      out.results.push({ protocolError: { code: e.code ?? null, message: describe(e) } });
    }
  }
  await transport.terminateSession();
  await client.close();
  process.stdout.write(JSON.stringify(out));
} catch (e) {
  process.stderr.write(`driver failed: ${describe(e)}\n`);
  process.exitCode = 1;
}
