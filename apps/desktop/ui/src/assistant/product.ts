/** What the assistant names of the product's maker: its company, and its web sites. */

/** The company that runs the AI platform, named when document text is to go there. */
export const MAKER_COMPANY = 'ООО «Толване»';

/** Where the AI balance is topped up. */
export const PLATFORM_SITE = 'https://ai.tolvane.ru/';

export const SUPPORT_SITE = 'https://support.tolvane.ru/';

/** The base address of OpenAI's public API. */
export const OPENAI_API_BASE = 'https://api.openai.com/v1';

/** This computer, for the servers of local models. */
export const LOOPBACK_HOST = '127.0.0.1';
