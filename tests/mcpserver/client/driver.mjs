// Runs a plan of tool calls with the official SDK client and prints what
// the server answered as one JSON object: the server's identity, the tool
// list and one result per call (a protocol error as {protocolError}).
import { readFileSync } from 'node:fs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const [url, planFile] = process.argv.slice(2);
const plan = JSON.parse(readFileSync(planFile, 'utf8'));
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: plan.headers ?? {} },
});
const client = new Client({ name: 'zeq-movie-e2e-client', version: '1.0.0' });
await client.connect(transport);
const out = { server: client.getServerVersion(), tools: (await client.listTools()).tools, results: [] };
for (const call of plan.calls ?? []) {
  try {
    out.results.push(await client.callTool({ name: call.name, arguments: call.arguments }));
  } catch (e) {
    out.results.push({ protocolError: { code: e.code ?? null, message: String(e.message) } });
  }
}
await transport.terminateSession();
await client.close();
process.stdout.write(JSON.stringify(out));
