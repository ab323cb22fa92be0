// The window's cover cache over the framework's file-to-asset-URL conversion.
import { convertFileSrc } from '../host';
import { invokeCommand } from '../services/invoke';
import { createCoverCache, type CoverCache } from '../services/coverCache';

let cache: CoverCache | null = null;

export function useCoverCache(): CoverCache {
  if (!cache) {
    const c = createCoverCache({ invoke: invokeCommand, toAssetUrl: convertFileSrc });
    cache = c;
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') c.onWindowHidden();
    });
  }
  return cache;
}
