/** Keeping the keyboard focus inside a dialog. */

/** The elements that take the focus with Tab, in document order (disabled ones excepted). */
const FOCUSABLE = 'button, input, select, textarea, [tabindex]';

export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.getAttribute('tabindex') !== '-1' && !(element as HTMLButtonElement).disabled,
  );
}

/**
 * For a Tab key-down: Shift+Tab on the first focusable element moves to the last, Tab on the
 * last moves to the first; elsewhere the browser's own order applies. Without focusable
 * elements nothing is done.
 */
export function keepTabInside(root: HTMLElement, event: KeyboardEvent): void {
  const elements = focusableIn(root);
  if (elements.length === 0) return;
  const first = elements[0];
  const last = elements[elements.length - 1];
  const active = document.activeElement;
  if (event.shiftKey && active === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}
