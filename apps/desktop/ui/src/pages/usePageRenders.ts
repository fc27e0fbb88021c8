import { useEffect, useLayoutEffect, useState, type MutableRefObject, type RefObject } from 'react';
import { commands, type DocumentView, type PageRender } from '../commands';
import { RenderLoader, type RenderFetch } from './renderLoader';

/** What the renders read of the page view when a document is shown. */
interface RendersView {
  props: { doc?: DocumentView | null; source?: { id: number } | null };
}

/** The render of the current page that a document's view carries. */
function currentPageRender(doc: DocumentView): PageRender {
  return {
    page: doc.page,
    widthPt: doc.widthPt,
    heightPt: doc.heightPt,
    renderError: doc.renderError,
    words: doc.words,
    wordsError: doc.wordsError,
  };
}

/**
 * The render loader of the page view, which draws the view again whenever a render arrives. It
 * runs while the view is mounted; a new document (`docKey`) starts it afresh with nothing cached
 * and the area back at the top, and a document's view hands it its current page's render, whose
 * words are then not asked again. Renders of another word version are fetched again.
 */
export function usePageRenders(
  areaRef: RefObject<HTMLElement>,
  latest: MutableRefObject<RendersView>,
  docKey: string,
  sourceId: number | null,
  version: string,
): RenderLoader {
  const [, redraw] = useState(0);
  const [loader] = useState(() => new RenderLoader(() => Promise.reject(), () => redraw((n) => n + 1)));

  useEffect(() => {
    loader.start();
    return () => loader.stop();
  }, [loader]);

  useLayoutEffect(() => {
    const fetch: RenderFetch =
      sourceId === null ? (page) => commands.pageRender(page) : (page) => commands.pageRenderOf(sourceId, page);
    loader.reset(fetch);
    if (areaRef.current) areaRef.current.scrollTop = 0;
  }, [areaRef, loader, docKey, sourceId]);

  useLayoutEffect(() => loader.setVersion(version), [loader, version]);

  useLayoutEffect(() => {
    const { doc, source } = latest.current.props;
    if (doc && !source) loader.seed(currentPageRender(doc));
  }, [latest, loader, docKey]);

  return loader;
}
