/**
 * The page's record of mouse presses, kept for the popover menu: the target of the last press
 * anywhere in the window, taken in the capture phase before any handler can stop it, and the
 * one-shot swallowing of the click that follows a press on a menu's own opening button.
 */

let lastPressTarget: EventTarget | null = null;
let tracking = false;

/** Starts recording presses; further calls do nothing. */
export function trackPresses(): void {
  if (tracking || typeof window === 'undefined') return;
  tracking = true;
  window.addEventListener('mousedown', (event) => (lastPressTarget = event.target), true);
}

/** The nearest button around the target of the last press, or null. */
export function lastPressedButton(): HTMLElement | null {
  return lastPressTarget instanceof Element ? lastPressTarget.closest('button') : null;
}

/**
 * Swallows the next click when it lands on `button`, once. The arming ends with that click
 * wherever it lands, or with the next press, so that a later click on the button still works
 * when the expected click never came (the press was dragged away and let go elsewhere).
 */
export function swallowNextClickOn(button: HTMLElement): void {
  const disarm = () => {
    window.removeEventListener('click', onClick, true);
    window.removeEventListener('mousedown', disarm, true);
  };
  const onClick = (event: MouseEvent) => {
    disarm();
    if (event.target instanceof Node && button.contains(event.target)) {
      event.preventDefault();
      event.stopImmediatePropagation();
    }
  };
  window.addEventListener('click', onClick, true);
  // Added while the arming press is being dispatched, so it first hears the press after it.
  window.addEventListener('mousedown', disarm, true);
}
