/** The front end's own version; the host reports the installed one. */
export const frontendVersion = '0.2.3';
