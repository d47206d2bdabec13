// The banner server the pictures come from. The core reaches the same server
// for the list and the reports; a self-hosted build sets both.
const configured = (import.meta.env.VITE_QUILLO_BANNER_ORIGIN as string | undefined) ?? '';

export const BANNER_ORIGIN = (configured || 'https://www.quillo.kr').replace(/\/+$/, '');
