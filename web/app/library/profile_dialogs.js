// The Library's two profile dialogs: a catalog model with its DMX personalities and "Save to show",
// and the view of a profile the show already holds.
import { h } from 'preact';
import { openDialog, openedDialog } from '../shell/dialog.js';
import { showNotice } from '../shell/notices.js';
import { state } from '../state/client_state.js';
import { catalogFiles } from '../state/catalog_files.js';
import { showUpdate } from '../state/show_update.js';
import { catalogModelPage, catalogProfile } from '../../model/catalog_profiles.js';
import { isManufacturerKey, manufacturerProfiles } from '../../model/catalog_manufacturer.js';
import { personalityLabel } from '../../model/catalog_groups.js';
import { saveCatalogProfile } from '../../model/catalog_save.js';
import { arrayField, textField } from '../../model/json.js';
import { ChannelList } from './channel_list.js';

/** @typedef {import('../../model/catalog_groups.js').ProfileGroup} ProfileGroup */
/** @typedef {{ id: string, label: string, profile: object | null, error: string }} Choice */

/** @param {object} profile */
const labelOf = (profile) =>
  personalityLabel({ mode: textField(profile, 'mode'), slots: arrayField(profile, 'channels')?.length ?? 0 });

/** Whether saving would add nothing: the show holds this profile, or one the save rule takes for it. */
function alreadySaved(profile, angles) {
  try {
    return !saveCatalogProfile(state.show ?? {}, profile, angles).added;
  } catch {
    return false;
  }
}

/**
 * Every personality of the model, each made and checked on its own so that one broken personality
 * is refused with its rule's message without hiding the others; then the show's saved profiles of
 * the group that are none of them.
 * @param {ProfileGroup} group
 * @returns {Promise<Choice[]>}
 */
async function modelChoices(group) {
  const entry = group.entry;
  /** @type {Choice[]} */
  let choices;
  if (isManufacturerKey(entry.key)) {
    choices = manufacturerProfiles(entry.key).map((profile) => ({
      id: profile.id,
      label: labelOf(profile),
      profile,
      error: '',
    }));
  } else {
    const part = await catalogFiles.part(entry);
    choices = entry.modes.map((mode, i) => {
      const label = personalityLabel(mode);
      try {
        return {
          id: mode.id,
          label,
          profile: catalogProfile(entry, /** @type {any} */ (part), i),
          error: '',
        };
      } catch (error) {
        return {
          id: mode.id,
          label,
          profile: null,
          error: error instanceof Error ? error.message : String(error),
        };
      }
    });
  }
  const ids = new Set(choices.map((choice) => choice.id));
  for (const profile of group.profiles) {
    const id = textField(profile, 'id');
    if (ids.has(id)) continue;
    ids.add(id);
    choices.push({ id, label: labelOf(profile), profile, error: '' });
  }
  return choices;
}

/** @param {{ entry: import('../../model/catalog_profiles.js').CatalogEntry }} props */
function ModelHelp({ entry }) {
  const manufacturer = isManufacturerKey(entry.key);
  return h(
    'p',
    { class: 'help' },
    manufacturer && `Fixture firmware ${entry.revision} · `,
    h(
      'a',
      {
        href: manufacturer ? entry.documentation : catalogModelPage(entry),
        target: '_blank',
        rel: 'noopener noreferrer',
      },
      manufacturer ? 'Manufacturer DMX chart' : 'Open Fixture Library profile',
    ),
  );
}

/**
 * @param {ProfileGroup} group
 * @param {{ id: string } | null} [matched] the personality the search matched
 */
export async function openCatalogModel(group, matched = null) {
  const entry = group.entry;
  if (!entry) return;
  const title = `${entry.manufacturer} · ${entry.name}`;
  const loading = {
    title,
    body: h('p', { class: 'muted' }, 'Loading catalog…'),
    submitLabel: 'Save to show',
    submitDisabled: true,
  };
  openDialog(loading);
  let choices;
  let angles;
  try {
    [choices, angles] = await Promise.all([modelChoices(group), catalogFiles.beamAngles()]);
  } catch (error) {
    if (openedDialog() !== loading) return;
    openDialog({
      ...loading,
      body: h(
        'p',
        { class: 'form-error', role: 'alert' },
        error instanceof Error ? error.message : String(error),
      ),
    });
    return;
  }
  if (openedDialog() !== loading) return;

  /** @param {string} chosenId */
  const show = (chosenId) => {
    const chosen = choices.find((choice) => choice.id === chosenId) ?? choices[0];
    const saved = chosen.profile !== null && alreadySaved(chosen.profile, angles);
    openDialog({
      title,
      body: h(
        'div',
        { class: 'profile-view' },
        h(
          'label',
          { class: 'field' },
          h('span', null, 'DMX personality'),
          h(
            'select',
            {
              name: 'personality',
              value: chosen.id,
              onChange: (event) => show(/** @type {HTMLSelectElement} */ (event.currentTarget).value),
            },
            choices.map((choice) => h('option', { key: choice.id, value: choice.id }, choice.label)),
          ),
        ),
        chosen.profile
          ? h(ChannelList, { profile: chosen.profile, angles })
          : h('p', { class: 'form-error', role: 'alert' }, chosen.error),
        h(ModelHelp, { entry }),
      ),
      submitLabel: saved ? 'Saved to show' : 'Save to show',
      submitDisabled: saved || chosen.profile === null,
      action: async () => {
        const profile = chosen.profile;
        await showUpdate((copy) => {
          copy.profiles = /** @type {any} */ (saveCatalogProfile(copy, profile, angles).show).profiles;
        });
        showNotice(`${textField(profile, 'name')} · ${textField(profile, 'mode')} saved to this show.`);
        show(chosen.id);
      },
    });
  };
  show(matched && choices.some((choice) => choice.id === matched.id) ? matched.id : choices[0].id);
}

/**
 * A profile the show holds, as the Library shows it.
 * @param {object} profile
 */
export async function openShowProfile(profile) {
  const spec = {
    title: `${textField(profile, 'name')} · ${textField(profile, 'mode')}`,
    submitLabel: null,
  };
  /** @param {Record<string, unknown>} angles */
  const view = (angles) =>
    openDialog({
      ...spec,
      body: h(
        'div',
        { class: 'profile-view' },
        h('p', { class: 'muted' }, textField(profile, 'manufacturer')),
        h(ChannelList, { profile, angles }),
      ),
    });
  // Without the beam table an unsaved beam still reads from the profile's own channels.
  view({});
  const first = openedDialog();
  const angles = await catalogFiles.beamAngles().catch(() => null);
  if (angles && openedDialog() === first) view(angles);
}
