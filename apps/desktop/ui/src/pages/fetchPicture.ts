/**
 * Starts fetching the picture at `url` in the background, decoded off the page's thread, and
 * tells `loaded` or `failed` how it ended. Answers the function that detaches both, for an
 * address no longer wanted.
 */
export function fetchPicture(url: string, loaded: () => void, failed: () => void): () => void {
  const image = new Image();
  image.decoding = 'async';
  image.onload = loaded;
  image.onerror = failed;
  image.src = url;
  return () => {
    image.onload = null;
    image.onerror = null;
  };
}
