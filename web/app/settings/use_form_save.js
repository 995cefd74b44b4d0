// A settings form's save: one at a time, with its failure shown under the form.
import { useState } from 'preact/hooks';

export function useFormSave() {
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  /** @param {() => Promise<unknown>} work @returns {(event: Event) => Promise<void>} */
  const submitWith = (work) => async (event) => {
    event.preventDefault();
    setError('');
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setBusy(false);
    }
  };
  return { error, busy, submitWith };
}
