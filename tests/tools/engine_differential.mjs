// The engine's differential check: generated playback scripts go to the console's engine (the
// engine_differential program, over a pipe) and to the browser's, and every step's result (frame
// bytes, levels, snapshots, previews, failures) must be the same. The first disagreement comes back
// as a case ready to paste into a playback table.
//
//   node tests/tools/engine_differential.mjs [--count N] [--seed S]
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { playbackScript } from '../web/vector-functions/playback.mjs';
import { scriptGenerator } from './engine_scripts.mjs';

Error.stackTraceLimit = Number(process.env.PELLORA_STACK_LIMIT ?? 0);

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const engineBinary =
  process.env.PELLORA_ENGINE_BINARY ??
  path.join(root, process.env.PELLORA_BUILD_DIR ?? 'build', 'tests', 'tools', 'engine_differential');

/** JSON text with every object's keys sorted: the two sides build objects in their own key order. */
function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    return `{${Object.keys(value)
      .sort()
      .map((key) => `${JSON.stringify(key)}:${canonical(value[key])}`)
      .join(',')}}`;
  }
  return JSON.stringify(value);
}

/** The browser's answer to a script, in the console program's form. */
function browserAnswer(input) {
  try {
    return { expected: JSON.parse(JSON.stringify(playbackScript(input))) };
  } catch (failure) {
    return { crash: String(failure) };
  }
}

/**
 * Plays `count` generated scripts through both engines.
 * @returns {Promise<{ scripts: number, steps: number, disagreement?: string }>}
 */
export async function runEngineDifferential({ count, seed = 1, binary = engineBinary, batch = 200 }) {
  const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', resolve);
  });
  const answers = readline
    .createInterface({ input: child.stdout, crlfDelay: Infinity })
    [Symbol.asyncIterator]();
  const next = scriptGenerator(seed);
  let done = 0;
  let steps = 0;
  let disagreement;
  while (done < count && !disagreement) {
    const inputs = Array.from({ length: Math.min(batch, count - done) }, next);
    child.stdin.write(
      inputs.map((input) => `${JSON.stringify({ function: 'playbackScript', input })}\n`).join(''),
    );
    for (const [i, input] of inputs.entries()) {
      const { value: line, done: ended } = await answers.next();
      if (ended) throw new Error('the console program stopped answering');
      if (disagreement) continue;
      steps += input.steps.length;
      const consoleAnswer = JSON.parse(line);
      const browser = browserAnswer(input);
      if (canonical(consoleAnswer) !== canonical(browser) || 'crash' in consoleAnswer) {
        disagreement = [
          `script ${done + i} (seed ${seed}): the console and the browser disagree.`,
          `console: ${canonical(consoleAnswer)}`,
          `browser: ${canonical(browser)}`,
          `input: ${JSON.stringify(input)}`,
        ].join('\n');
      }
    }
    done += inputs.length;
  }
  child.stdin.end();
  await exited;
  return { scripts: done, steps, disagreement };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const option = (name, fallback) => {
    const at = process.argv.indexOf(name);
    return at >= 0 ? Number(process.argv[at + 1]) : fallback;
  };
  const started = Date.now();
  const result = await runEngineDifferential({
    count: option('--count', 100000),
    seed: option('--seed', Date.now() % 2 ** 31),
  });
  console.log(
    `${result.scripts} scripts, ${result.steps} steps in ${((Date.now() - started) / 1000).toFixed(1)} s`,
  );
  if (result.disagreement) {
    console.log(result.disagreement);
    process.exitCode = 1;
  }
}
