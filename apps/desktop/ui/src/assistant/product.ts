/** What the assistant names of the product's maker and of the servers a profile starts from. */

/** The company that runs the AI platform, named when document text is to go there. */
export const MAKER_COMPANY = 'ООО «Толване»';

/** The base address of OpenAI's public API. */
export const OPENAI_API_BASE = 'https://api.openai.com/v1';

/** This computer, for the servers of local models. */
export const LOOPBACK_HOST = '127.0.0.1';
