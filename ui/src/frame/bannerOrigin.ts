// The banner server the pictures come from. The core reaches the same server
// for the list and the reports; a self-hosted build sets both. The host names
// the server it uses in the page's head, so a run-time override reaches the
// pictures too (the page's policy allows only that server).
const configured = (import.meta.env.VITE_QUILLO_BANNER_ORIGIN as string | undefined) ?? '';

function namedByHost(): string {
  if (typeof document === 'undefined') return '';
  return document.querySelector('meta[name="quillo-banner-origin"]')?.getAttribute('content') ?? '';
}

export const BANNER_ORIGIN = (namedByHost() || configured || 'https://www.quillo.kr').replace(/\/+$/, '');
