// Debian's Chromium driven by playwright-core; nothing downloads a browser.
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.TAVRO_CHROMIUM ?? '/usr/bin/chromium';
const ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-dev-shm-usage',
  '--no-first-run', '--disable-component-update', '--disable-sync', '--metrics-recording-only'];

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS });
}

export function launchPersistent(userDataDir, options = {}) {
  return chromium.launchPersistentContext(userDataDir, { executablePath: CHROMIUM, headless: true, args: ARGS, ...options });
}
