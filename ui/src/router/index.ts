// The six routes of the main window, in browser-history mode. The first page comes with the
// main script, so the first screen waits for no other load; the others load on first visit.
import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router';
import Home from '../pages/Home.vue';

export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'Home', component: Home },
  { path: '/favorites', name: 'Favorites', component: () => import('../pages/Favorites.vue') },
  { path: '/recent', name: 'Recent', component: () => import('../pages/Recent.vue') },
  { path: '/artists', name: 'Artists', component: () => import('../pages/Artists.vue') },
  { path: '/albums', name: 'Albums', component: () => import('../pages/Albums.vue') },
  { path: '/settings', name: 'Settings', component: () => import('../pages/Settings.vue') },
];

export function createAppRouter() {
  return createRouter({ history: createWebHistory(), routes });
}
