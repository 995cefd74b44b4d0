// The page's one catalog loader: the catalog's files are static files beside the page, read as
// JSON; a response other than 2xx is a failure like any other.
import { createCatalogLoader } from '../../model/catalog_loader.js';

export const catalogFiles = createCatalogLoader(async (path) => {
  const reply = await fetch(path, { headers: { Accept: 'application/json' } });
  if (!reply.ok) throw new Error(`${path}: ${reply.status}`);
  return reply.json();
});
