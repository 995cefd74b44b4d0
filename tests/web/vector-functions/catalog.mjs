// The JavaScript side of the fixture catalog's tables (tests/vectors/browser/catalog_*.json): rules
// only the interface has, so no C++ side exists.
import { beamText, inferBeam } from '../../../web/model/catalog_beams.js';
import {
  groupDescription,
  personalityLabel,
  profileGroups,
  showProfileLists,
} from '../../../web/model/catalog_groups.js';
import { catalogFromIndex } from '../../../web/model/catalog_index.js';
import { manufacturerProfiles } from '../../../web/model/catalog_manufacturer.js';
import { catalogProfile } from '../../../web/model/catalog_profiles.js';
import { saveCatalogProfile, savePackProfile, saveTemplateProfile } from '../../../web/model/catalog_save.js';
import { normaliseSearchText, searchGroups } from '../../../web/model/catalog_search.js';
import { genericDimmerProfile } from '../../../web/model/generic_profiles.js';

/** A counter for new ids, so that tables can name them. */
function counterIds() {
  let next = 0;
  return (prefix) => `${prefix}-${String(++next).padStart(24, '0')}`;
}

const ids = (list) => list.map((profile) => profile.id);

/** What a save did: the show's profile ids afterwards, the profile used, whether it was added. */
const saved = ({ show, profile, added }) => ({
  profiles: ids(show.profiles),
  used: profile.id,
  added,
  beam: profile.beam ?? null,
});

export const functions = {
  normaliseSearchText: (input) => normaliseSearchText(input),

  // The search over the show's profiles and a catalog index: each result's group name,
  // manufacturer, rank and the line that describes it.
  catalogSearch: ({ profiles = [], index = { version: '0'.repeat(40), fixtures: [] }, query }) =>
    searchGroups(profileGroups(profiles, catalogFromIndex(index).fixtures), query).map(
      ({ group, rank, personality }) => ({
        name: group.name,
        manufacturer: group.manufacturer,
        rank,
        description: groupDescription(group, personality),
      }),
    ),

  catalogEntries: (index) =>
    catalogFromIndex(index).fixtures.map((entry) => `${entry.key} ${entry.revision}`),

  personalityLabel: (input) => personalityLabel(input),

  inferBeam: ({ profile, angles }) => inferBeam(profile, angles),
  beamText: (beam) => beamText(beam),

  catalogProfile: ({ entry, part, mode }) => catalogProfile(entry, part, mode),
  manufacturerProfiles: (key) =>
    manufacturerProfiles(key).map((profile) => ({
      id: profile.id,
      mode: profile.mode,
      channels: profile.channels.map((channel) => channel.name),
    })),

  saveCatalogProfile: ({ show, profiles, angles }) => {
    // Several saves in a row, the way an editor might repeat one.
    let current = show;
    let last;
    for (const profile of profiles) {
      last = saveCatalogProfile(current, profile, angles);
      current = last.show;
    }
    return saved(last);
  },
  saveTemplateProfile: ({ show, template }) => saved(saveTemplateProfile(show, template, counterIds())),
  savePackProfile: ({ show, channels }) =>
    saved(savePackProfile(show, genericDimmerProfile(channels), counterIds())),

  showProfileLists: (show) => {
    const { own, older } = showProfileLists(show);
    return { own: ids(own), older: ids(older) };
  },
};
