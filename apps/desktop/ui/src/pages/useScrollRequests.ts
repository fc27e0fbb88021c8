import { useEffect, useRef, type MutableRefObject, type RefObject } from 'react';
import type { ScrollRequest } from '../base/types';
import { commands, type PageSize, type PageWord } from '../commands';
import { PAGE_GAP, type PageLayout } from './layout';
import type { RenderLoader } from './renderLoader';
import { currentPageAt, pageInView } from './visibility';

/** What the scroll requests read of the page view. */
export interface ScrollView {
  props: {
    scrollTo?: ScrollRequest | null;
    onScrolled?: () => void;
    source?: { id: number } | null;
    sizes: readonly PageSize[];
    onCurrentPage?: (page: number) => void;
  };
  layout: PageLayout;
}

function smoothScroll(area: HTMLElement, top: number): void {
  const target = Math.max(0, top);
  if (typeof area.scrollTo === 'function') area.scrollTo({ top: target, behavior: 'smooth' });
  else area.scrollTop = target;
}

/**
 * Carries out scroll requests: each is taken at once; a page goes to 16 pixels above its top
 * (unless the request keeps the view, or is for a hidden page and some of it is in view: the
 * page the view shows is then made current), a word to one third down the view, its words taken
 * from the render cache or asked for (only the answer to the newest request scrolls).
 */
export function useScrollRequests(
  areaRef: RefObject<HTMLElement>,
  latest: MutableRefObject<ScrollView>,
  loader: RenderLoader,
  current: MutableRefObject<number>,
): void {
  const wordRequest = useRef(0);
  const request = latest.current.props.scrollTo;

  useEffect(() => {
    if (!request) return;
    const { props, layout } = latest.current;
    props.onScrolled?.();
    const el = areaRef.current;
    if (!el || layout.tops[request.page] === undefined) return;
    const { tops, heights } = layout;
    if (request.keepView || (request.whenHidden && pageInView(tops, heights, request.page, el.scrollTop, el.clientHeight))) {
      // The view stays, and the page it shows is the current one, whatever the request's owner
      // took for current.
      const shown = currentPageAt(tops, heights, el.scrollTop, el.clientHeight);
      current.current = shown;
      loader.setCurrent(shown);
      props.onCurrentPage?.(shown);
      return;
    }
    current.current = request.page;
    loader.setCurrent(request.page);
    const { page, wordId } = request;
    if (wordId === undefined) {
      smoothScroll(el, layout.tops[page] - PAGE_GAP);
      return;
    }
    const sent = ++wordRequest.current;
    const cached = loader.entry(page)?.render.words;
    const sourceId = props.source?.id;
    const words: Promise<PageWord[]> = cached
      ? Promise.resolve(cached)
      : (sourceId === undefined ? commands.pageText(page) : commands.pageTextOf(sourceId, page)).catch(() => []);
    void words.then((list) => {
      if (sent !== wordRequest.current) return;
      const now = latest.current.layout;
      const top = now.tops[page];
      if (top === undefined) return;
      const word = list.find((w) => w.id === wordId);
      const pageHeight = latest.current.props.sizes[page]?.[1];
      if (!word || pageHeight === undefined) {
        smoothScroll(el, top - PAGE_GAP);
        return;
      }
      smoothScroll(el, top + (pageHeight - word.y - word.h) * now.pxPerPt - el.clientHeight / 3);
    });
  }, [request, areaRef, latest, loader, current]);
}
