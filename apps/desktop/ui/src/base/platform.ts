/** What the page knows of the system it runs on: only what the web view's user agent says. */

export function isWindows(userAgent: string = navigator.userAgent): boolean {
  return userAgent.includes('Windows');
}

/** Linux proper: package updates come through the program's own commands there. */
export function isLinux(userAgent: string = navigator.userAgent): boolean {
  return userAgent.includes('Linux') && !userAgent.includes('Android');
}
