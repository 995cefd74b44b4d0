// The scene draft's save loop against a stand-in console: a revision conflict is retried once after
// reloading, a scene another editor changed or deleted is never overwritten, and the draft's edit
// can always be kept as a copy.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { state } from '../../web/app/state/client_state.js';
import { applyState } from '../../web/app/state/apply_state.js';
import { sampleShow } from '../../web/model/builtins.js';
import { clone } from '../../web/model/json.js';
import { draftFromScene, findScene } from '../../web/app/program/scene_draft.js';
import { edit, replaceDraft } from '../../web/app/program/draft_store.js';
import { CONFLICT, saveDraft, keepAsCopy, useSavedVersion } from '../../web/app/program/save_loop.js';

/** A console that keeps one show record and answers 409 to a stale revision, as the real one does. */
function fakeConsole() {
  const record = { show: sampleShow(), revision: 1 };
  const calls = [];
  globalThis.fetch = /** @type {any} */ (
    async (url, init = {}) => {
      const path = String(url).replace('./api/', '');
      calls.push(`${init.method ?? 'GET'} ${path}`);
      if (path === 'state') return Response.json({ show: record.show, revision: record.revision });
      if (path === 'show' && init.method === 'PUT') {
        const body = JSON.parse(String(init.body));
        if (body.revision !== record.revision)
          return Response.json(
            { error: 'Someone updated the show. Reload it and try again.' },
            { status: 409 },
          );
        record.show = body.show;
        record.revision += 1;
        return Response.json({ show: record.show, revision: record.revision });
      }
      return Response.json({ error: 'unexpected' }, { status: 500 });
    }
  );
  /** Another editor's save, which this page has not heard of. @param {(show: any) => void} change */
  const otherEditor = (change) => {
    record.show = clone(record.show);
    change(record.show);
    record.revision += 1;
  };
  return { record, calls, otherEditor };
}

/** A signed-in editor with the console's show, editing Worship's key light. */
async function openWorship(booth) {
  Object.assign(state, {
    mode: 'lan',
    user: { role: 'editor', username: 'alice' },
    connected: true,
    show: null,
    revision: 0,
    program: null,
  });
  applyState({ show: clone(booth.record.show), revision: booth.record.revision });
  replaceDraft(draftFromScene(state, findScene(state.show, 'worship'), ['key-l']));
  edit((draft) => (draft.values = { ...draft.values, 'key-l': [7] }));
  return state.program;
}

let booth;
beforeEach(() => {
  booth = fakeConsole();
});

test('a stale revision alone is retried once after reloading, and the save lands', async () => {
  const draft = await openWorship(booth);
  booth.otherEditor((show) => (findScene(show, 'prayer').fade = 9));
  await saveDraft();
  assert.deepEqual(booth.calls, ['PUT show', 'GET state', 'PUT show']);
  assert.equal(draft.dirty, false);
  assert.equal(draft.error, null);
  assert.deepEqual(findScene(booth.record.show, 'worship').values['key-l'], [7]);
  assert.equal(findScene(booth.record.show, 'prayer').fade, 9);
  assert.equal(draft.revision, booth.record.revision);
});

test('a second stale revision stops with the console message and keeps the edit', async () => {
  const draft = await openWorship(booth);
  const realFetch = globalThis.fetch;
  globalThis.fetch = /** @type {any} */ (
    async (url, init) => {
      // Every reload comes back one revision behind, as when a third device saves in between.
      const reply = await realFetch(url, init);
      if (String(url).endsWith('state')) booth.otherEditor(() => {});
      return reply;
    }
  );
  booth.otherEditor(() => {});
  await saveDraft();
  assert.equal(draft.error, 'Someone updated the show. Reload it and try again.');
  assert.equal(draft.conflict, false);
  assert.equal(draft.dirty, true);
  assert.deepEqual(draft.values['key-l'], [7]);
});

test('a scene another editor changed is not overwritten; the edit can be kept as a copy', async () => {
  const draft = await openWorship(booth);
  booth.otherEditor((show) => (findScene(show, 'worship').values['key-l'] = [222]));
  applyState({ show: clone(booth.record.show), revision: booth.record.revision });
  booth.calls.length = 0;
  await saveDraft();
  assert.deepEqual(booth.calls, []);
  assert.equal(draft.error, CONFLICT);
  assert.equal(draft.conflict, true);
  assert.equal(draft.deletedElsewhere, false);

  await keepAsCopy(() => 'scene-000000000000000000000001');
  const copy = findScene(booth.record.show, 'scene-000000000000000000000001');
  assert.equal(copy.name, 'Worship copy');
  assert.deepEqual(copy.values['key-l'], [7]);
  assert.deepEqual(findScene(booth.record.show, 'worship').values['key-l'], [222]);
  assert.equal(state.program.id, copy.id);
  assert.equal(state.program.dirty, false);
});

test('"Use saved version" takes the other editor\'s scene; a deleted scene offers only the copy', async () => {
  let draft = await openWorship(booth);
  booth.otherEditor((show) => (findScene(show, 'worship').values['key-l'] = [222]));
  applyState({ show: clone(booth.record.show), revision: booth.record.revision });
  await saveDraft();
  assert.equal(useSavedVersion(), true);
  assert.deepEqual(state.program.values['key-l'], [222]);
  assert.equal(state.program.dirty, false);

  draft = await openWorship(booth);
  booth.otherEditor((show) => (show.scenes = show.scenes.filter((scene) => scene.id !== 'worship')));
  applyState({ show: clone(booth.record.show), revision: booth.record.revision });
  await saveDraft();
  assert.equal(draft.conflict, true);
  assert.equal(draft.deletedElsewhere, true);
  assert.equal(useSavedVersion(), false);
  assert.equal(state.program, draft);
  await keepAsCopy(() => 'scene-000000000000000000000002');
  assert.equal(findScene(booth.record.show, 'scene-000000000000000000000002').name, 'Worship copy');
  assert.equal(findScene(booth.record.show, 'worship'), undefined);
});
