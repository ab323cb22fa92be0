// The `statistics` store: the dashboard's figures while the statistics view is used, dropped
// 60 s after it was left.
import { defineStore } from 'pinia';
import { ref, shallowRef } from 'vue';
import { statisticsApi, type BehaviorStats, type LibraryStats, type StatisticsTimeRange } from '../services/api';

export const HEAVY_DATA_RELEASE_MS = 60_000;

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export const useStatisticsStore = defineStore('statistics', () => {
  const currentBehaviorTimeRange = ref<StatisticsTimeRange>('Days7');
  const stats = shallowRef<LibraryStats | null>(null);
  const behaviorStats = shallowRef<BehaviorStats | null>(null);
  const qualityDistribution = shallowRef<Record<string, number> | null>(null);
  const formatDistribution = shallowRef<Record<string, number> | null>(null);
  const loading = ref(false);
  const error = ref<string | null>(null);
  const lastUpdated = ref<number | null>(null);
  const isRefreshing = ref(false);
  let releaseTimer: ReturnType<typeof setTimeout> | null = null;

  function cancelHeavyDataRelease(): void {
    if (releaseTimer !== null) clearTimeout(releaseTimer);
    releaseTimer = null;
  }

  function releaseHeavyData(): void {
    stats.value = null;
    behaviorStats.value = null;
    qualityDistribution.value = null;
    formatDistribution.value = null;
  }

  function scheduleHeavyDataRelease(delay = HEAVY_DATA_RELEASE_MS): void {
    cancelHeavyDataRelease();
    releaseTimer = setTimeout(() => {
      releaseTimer = null;
      releaseHeavyData();
    }, delay);
  }

  const fetchBehaviorStats = (range: StatisticsTimeRange) => statisticsApi.getBehaviorStats(range);

  async function ensureLoaded(range: StatisticsTimeRange = currentBehaviorTimeRange.value): Promise<void> {
    currentBehaviorTimeRange.value = range;
    cancelHeavyDataRelease();
    const needStats = !stats.value;
    const needBehavior = !behaviorStats.value;
    if (!needStats && !needBehavior) return;
    loading.value = true;
    error.value = null;
    try {
      const [s, b] = await Promise.all([
        needStats ? statisticsApi.getLibraryStats() : Promise.resolve(null),
        needBehavior ? fetchBehaviorStats(range) : Promise.resolve(null),
      ]);
      if (s) stats.value = s;
      if (b) behaviorStats.value = b;
      lastUpdated.value = Date.now();
    } catch (e) {
      error.value = errorText(e);
    } finally {
      loading.value = false;
    }
  }

  async function refreshAll(range: StatisticsTimeRange = currentBehaviorTimeRange.value): Promise<void> {
    if (isRefreshing.value) return;
    currentBehaviorTimeRange.value = range;
    isRefreshing.value = true;
    error.value = null;
    try {
      const [s, b] = await Promise.all([statisticsApi.getLibraryStats(), fetchBehaviorStats(range)]);
      stats.value = s;
      behaviorStats.value = b;
      lastUpdated.value = Date.now();
    } catch (e) {
      error.value = errorText(e);
      throw e;
    } finally {
      isRefreshing.value = false;
      loading.value = false;
    }
  }

  async function refreshBehaviorOnly(range: StatisticsTimeRange): Promise<void> {
    currentBehaviorTimeRange.value = range;
    try {
      behaviorStats.value = await fetchBehaviorStats(range);
      lastUpdated.value = Date.now();
    } catch (e) {
      error.value = errorText(e);
      throw e;
    }
  }

  async function ensureQualityDistribution(): Promise<void> {
    cancelHeavyDataRelease();
    if (!qualityDistribution.value) qualityDistribution.value = await statisticsApi.getQualityDistribution();
  }

  async function ensureFormatDistribution(): Promise<void> {
    cancelHeavyDataRelease();
    if (!formatDistribution.value) formatDistribution.value = await statisticsApi.getFormatDistribution();
  }

  return {
    currentBehaviorTimeRange,
    stats,
    behaviorStats,
    qualityDistribution,
    formatDistribution,
    loading,
    error,
    lastUpdated,
    isRefreshing,
    ensureLoaded,
    refreshAll,
    refreshBehaviorOnly,
    fetchBehaviorStats,
    ensureQualityDistribution,
    ensureFormatDistribution,
    releaseHeavyData,
    scheduleHeavyDataRelease,
    cancelHeavyDataRelease,
  };
});
