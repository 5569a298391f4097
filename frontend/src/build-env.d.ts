// Values fixed when the front end is built (see vite.config.ts).

/** The platform's web origin, e.g. "https://orlix.io". */
declare const __ORLIX_WEB_ORIGIN__: string;
/** The platform's API origin, e.g. "https://api.orlix.io". */
declare const __ORLIX_API_ORIGIN__: string;
