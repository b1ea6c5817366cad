// Drives the MCP test server with the official SDK client: connect over
// streamable HTTP, list the tools, call them, end the session.
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const transport = new StreamableHTTPClientTransport(new URL(process.argv[2]), {
  requestInit: { headers: { 'X-Wq-User-Id': ' alice ' } },
});
const client = new Client({ name: 'zeq-movie-test-client', version: '1.0.0' });
await client.connect(transport);
assert.deepEqual(client.getServerVersion(), { name: 'zeq-movie-mcp', version: '0.0.1' });
assert.ok(transport.sessionId, 'the server opened a session');

const { tools } = await client.listTools();
assert.deepEqual(tools.map((t) => t.name), ['who_am_i', 'always_fails', 'bad_output']);
assert.deepEqual(tools[0].inputSchema.required, ['note', 'times']);

const ok = await client.callTool({ name: 'who_am_i', arguments: { note: 'hi', times: 2 } });
assert.ok(!ok.isError);
assert.match(ok.structuredContent.ref_id, /^ref_[a-z0-9]{8}$/);
assert.deepEqual(ok.structuredContent.data, { userId: 'alice', notes: ['hi', 'hi'] });
assert.deepEqual(JSON.parse(ok.content[0].text), ok.structuredContent);

const failed = await client.callTool({ name: 'always_fails', arguments: {} });
assert.equal(failed.isError, true);
assert.deepEqual(failed.content, [{ type: 'text', text: 'the tool failed' }]);
assert.equal(failed.structuredContent, undefined);

const refused = await client.callTool({ name: 'always_fails', arguments: { x: 1 } });
assert.equal(refused.isError, true);
assert.match(refused.content[0].text, /unexpected property "x"/);

await assert.rejects(client.callTool({ name: 'bad_output', arguments: {} }), (e) => e.code === -32603);
await client.ping();

await transport.terminateSession();
assert.equal(transport.sessionId, undefined);
await client.close();
console.log('mcp sdk client: all checks passed');
