// One modal element serves every form. The action gets the form's fields; its error stays in the
// dialog's error line so the volunteer can correct and submit again.
import { h } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

/**
 * @typedef {{ label: string, action: (fields: Record<string, string | boolean>) => unknown, danger?: boolean, disabled?: boolean }} ExtraButton
 * @typedef {{ title: string, body?: import('preact').ComponentChildren, help?: string, submitLabel?: string | null, submitDisabled?: boolean, danger?: boolean,
 *   action?: (fields: Record<string, string | boolean>) => unknown, extraButtons?: ExtraButton[] }} DialogSpec
 */

/** @type {DialogSpec | null} */
let open = null;
const listeners = new Set();
const announce = () => {
  for (const listener of listeners) listener(open);
};

/** @param {DialogSpec} spec */
export function openDialog(spec) {
  open = spec;
  announce();
}

export function closeDialog() {
  open = null;
  announce();
}

export const isDialogOpen = () => open !== null;

/** The dialog showing now, so that a dialog that finished loading can tell it is still the one open. */
export const openedDialog = () => open;

/**
 * A dialog whose body is one help paragraph.
 * @param {string} title @param {string} help @param {string} submitLabel @param {() => unknown} action
 */
export const confirmDialog = (title, help, submitLabel, action, danger = true) =>
  openDialog({ title, help, submitLabel, action, danger });

/** @param {HTMLFormElement} form */
function fieldsOf(form) {
  /** @type {Record<string, string | boolean>} */
  const fields = {};
  for (const element of Array.from(form.elements)) {
    const input = /** @type {HTMLInputElement} */ (element);
    if (!input.name) continue;
    fields[input.name] = input.type === 'checkbox' ? input.checked : input.value;
  }
  return fields;
}

export function DialogHost() {
  const [spec, setSpec] = useState(open);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const formRef = useRef(/** @type {HTMLFormElement | null} */ (null));
  const dialogRef = useRef(/** @type {HTMLDialogElement | null} */ (null));
  useEffect(() => {
    const listener = (next) => {
      setSpec(next);
      setBusy(false);
      setError('');
    };
    listeners.add(listener);
    setSpec(open);
    return () => listeners.delete(listener);
  }, []);
  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    if (spec && !dialog.open) dialog.showModal();
    if (!spec && dialog.open) dialog.close();
  }, [spec]);
  /** @param {(fields: Record<string, string | boolean>) => unknown} action */
  const run = async (action) => {
    if (!formRef.current) return;
    setBusy(true);
    setError('');
    try {
      await action(fieldsOf(formRef.current));
      if (open === spec) closeDialog();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      setBusy(false);
    }
  };
  const submitLabel = spec ? (spec.submitLabel === undefined ? 'Save' : spec.submitLabel) : null;
  return h(
    'dialog',
    {
      ref: dialogRef,
      class: 'dialog',
      'aria-labelledby': 'dialog-title',
      onCancel: (event) => (event.preventDefault(), closeDialog()),
    },
    spec &&
      h(
        'form',
        {
          ref: formRef,
          method: 'dialog',
          onSubmit: (event) => {
            event.preventDefault();
            if (spec.action && submitLabel !== null && !spec.submitDisabled) run(spec.action);
          },
        },
        h('h2', { id: 'dialog-title' }, spec.title),
        spec.help !== undefined && h('p', { class: 'help' }, spec.help),
        spec.body,
        h('p', { class: 'form-error', role: 'alert' }, error),
        h(
          'div',
          { class: 'dialog-buttons' },
          (spec.extraButtons ?? []).map((button) =>
            h(
              'button',
              {
                type: 'button',
                class: button.danger ? 'danger' : 'secondary',
                disabled: busy || button.disabled,
                onClick: () => run(button.action),
              },
              button.label,
            ),
          ),
          h(
            'button',
            { type: 'button', class: 'secondary', onClick: closeDialog },
            submitLabel !== null ? 'Cancel' : 'Close',
          ),
          submitLabel !== null &&
            h(
              'button',
              {
                type: 'submit',
                class: spec.danger ? 'danger' : 'primary',
                disabled: busy || spec.submitDisabled,
              },
              submitLabel,
            ),
        ),
      ),
  );
}
