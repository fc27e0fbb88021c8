/**
 * The addresses of the maker's web pages that the interface links to. The program opens only
 * links under these three sites (`open_url`), so they must stay in step with its list.
 */
export const PRODUCT_SITE = 'https://velkora.tolvane.ru/';
export const PLATFORM_SITE = 'https://ai.tolvane.ru/';
export const SUPPORT_SITE = 'https://support.tolvane.ru/';
