import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { getBridge } from './bridge';
import { App } from './frame/App';
import { openStore } from './frame/storage';
import './styles.css';

// The transport is chosen once, before anything can call or listen.
getBridge();

// The workspaces read the kept settings and work as they mount, so they come first.
void openStore().then(() =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
