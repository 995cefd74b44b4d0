// A restore checks every timeline medium of a backup before the first request, so a backup without
// its media leaves the console untouched.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startState, state } from '../../web/app/state/client_state.js';
import { restoreBackup } from '../../web/app/settings/show_backup.js';

// The booth's interface, as the console serves it.
startState('lan');

const ID = 'a'.repeat(64);
const showWithMedium = {
  name: 'Good Friday',
  scenes: [{ id: 'tenebrae', timeline: { music: { id: ID, type: 'audio/mpeg' } } }],
};

test('a backup whose timeline media are missing or oversized stops before anything is sent', async () => {
  const requests = [];
  globalThis.fetch = async (url) => {
    requests.push(String(url));
    throw new Error('no request may be sent');
  };
  state.user = { username: 'admin', role: 'admin' };
  const cases = [
    ['no music member', undefined],
    ['music without the medium', { ['b'.repeat(64)]: 'AAAA' }],
    ['the medium not as text', { [ID]: 42 }],
    ['the medium above 40 MiB', { [ID]: 'A'.repeat(4 * Math.ceil(41943040 / 3) + 4) }],
  ];
  for (const [name, music] of cases) {
    await assert.rejects(
      restoreBackup({ show: showWithMedium, liveOrder: [], music }, state),
      { message: 'This backup is missing the media for a timeline.' },
      name,
    );
  }
  assert.deepEqual(requests, []);
});
