// The pre-service check of a show loaded from the church workspace, against the real console: the
// loaded version, a published-version check on every visit to Live and on its button, and what a
// failed check says. The suite has no workspace, so the console's check fails as it does when the
// workspace cannot be reached; one answer is supplied to follow a successful check onto the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { apiClient, launchBrowser, signInThroughPage, startConsole } from './harness.mjs';

/** @type {Awaited<ReturnType<typeof startConsole>>} */
let booth;
/** @type {Awaited<ReturnType<typeof launchBrowser>>} */
let chromium;
const PUBLISHED = {
  church: 'Grace Chapel',
  churchId: '6b1d7a3c-2f4e-4a5b-8c9d-0e1f2a3b4c5d',
  id: '9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d',
  name: 'Sunday',
  revision: 3,
};

before(async () => {
  booth = await startConsole();
  // A show record as a workspace load leaves it, written while the console is stopped.
  const admin = await apiClient(booth.origin);
  const { show, revision, liveGrid } = await admin('state');
  await booth.stop();
  const file = join(booth.dataDir, 'show.json');
  const stored = await readFile(file, 'utf8').then(JSON.parse, () => ({}));
  await writeFile(
    file,
    JSON.stringify({
      ...stored,
      show,
      revision,
      liveGrid,
      installed: { ...PUBLISHED, localRevision: revision },
    }),
  );
  await booth.restart();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await booth?.close();
});

const checkLines = (page) => page.locator('.pre-service li').allTextContents();

test('a loaded published show is checked on arriving at Live and on request, and a failed check says so with its time', async () => {
  const context = await chromium.newContext({ origin: booth.origin });
  const page = await context.newPage();
  try {
    let checks = 0;
    page.on(
      'request',
      (request) => new URL(request.url()).pathname === '/api/booth/live-publication' && (checks += 1),
    );
    await signInThroughPage(page, booth.origin);
    await page.getByText(/^Published version could not be checked\. · checked \d{1,2}:\d{2}$/).waitFor();
    const lines = await checkLines(page);
    assert.equal(lines[1], 'Loaded v3');
    assert.equal(checks, 1);

    // One answer as the workspace would give it when a newer version is published.
    await page.route('**/api/booth/live-publication', (route) =>
      route.fulfill({ json: { id: PUBLISHED.id, revision: 4, checkedAt: Date.now() } }),
    );
    await page.getByRole('button', { name: 'Check published version' }).click();
    await page.getByText(/^Newer version available: v4 · checked \d{1,2}:\d{2}$/).waitFor();
    assert.equal(checks, 2);
  } finally {
    await context.close();
  }
});
