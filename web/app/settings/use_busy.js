// A flag for a button whose action must not start twice while it runs.
import { useState } from 'preact/hooks';

/** @returns {[boolean, (work: () => Promise<unknown>) => void]} */
export function useBusy() {
  const [busy, setBusy] = useState(false);
  const run = (work) => {
    if (busy) return;
    setBusy(true);
    work().finally(() => setBusy(false));
  };
  return [busy, run];
}
