import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './frame/App';

/** Draws the page: once the kept work has been read, which the workspaces read as they mount. */
export function startPage(root: HTMLElement): void {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
