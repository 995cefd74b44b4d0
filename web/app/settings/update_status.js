// What the Updates tab reads from the update status: which release is the newest known, which
// buttons apply and the one status line that says where the booth stands.
import { versionLabel } from './settings_text.js';

/**
 * @param {any} status the reply of the update routes, or null before the first one
 * @param {string | null} busy the running action: 'check', 'download', 'install', 'restarting'
 * @param {string | null} failure the last failure
 */
export function readUpdates(status, busy, failure) {
  const installed = status?.installed ?? null;
  const latest = status?.latest ?? null;
  const downloaded = status?.downloaded ?? null;
  const update = status?.update ?? null;
  const newest = latest ?? downloaded;
  const isNew = (release) => !!release && release.revision !== installed?.revision;
  const inPlace = isNew(newest) && !!status?.canInstall && newest.inAppUpdates === true;
  const readyToInstall = inPlace && downloaded?.revision === newest.revision;
  const offerDownload = isNew(latest) && downloaded?.revision !== latest.revision;

  let line;
  if (failure) line = failure;
  else if (busy === 'restarting') line = 'Waiting for the booth to reopen…';
  else if (update?.status === 'installed' && !isNew(latest))
    line = 'Update installed. Your saved show is loaded.';
  else if (update?.status === 'failed' && (!newest || newest.revision === update.revision))
    line = 'The update could not start. The previous release reopened with your saved show.';
  else if (latest && !isNew(latest)) line = 'Your booth is up to date.';
  else if (isNew(downloaded) && (!latest || latest.revision === downloaded.revision))
    line = 'Update downloaded and verified.';
  else if (isNew(latest))
    line = installed ? 'An update is available.' : 'The latest booth release is available to download.';
  else line = 'Check when the booth is online. Playback can continue during the download.';

  return {
    installedLabel: status === null ? 'Loading…' : (versionLabel(installed) ?? 'Release ID unavailable'),
    latestLabel: latest ? versionLabel(latest) : null,
    newest,
    install: inPlace
      ? busy === 'install'
        ? 'Preparing update…'
        : busy === 'restarting'
          ? 'Restarting…'
          : readyToInstall
            ? 'Install and restart'
            : 'Download and install'
      : null,
    download: offerDownload ? (busy === 'download' ? 'Downloading…' : 'Download update to booth') : null,
    manual:
      isNew(downloaded) && !(status?.canInstall && downloaded.inAppUpdates === true) ? downloaded : null,
    line,
  };
}

const PORTABLE_STEPS =
  'Stop the booth console, back up the data folder and the .env file, extract the new package to a new folder, copy the data and settings over, and start the console from the new folder.';

/** The way to install a downloaded release by hand, by its target. @param {unknown} target */
export function manualInstallText(target) {
  const steps =
    target === 'windows-x64'
      ? 'Stop the booth console, then open the downloaded executable. Your booth data and settings are kept in Local AppData.'
      : target === 'macos-arm64' || target === 'macos-x64'
        ? 'Stop the booth console, unzip the download, and replace Pellora Lighting Booth in Applications. Your booth data and settings are kept in Application Support.'
        : PORTABLE_STEPS;
  return `${steps} Verify the installed show and output before your next service.`;
}
