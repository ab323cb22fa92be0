// A damped spring towards a target that may start moving after a delay; one per animated
// value of a lyric line.

export interface SpringParams {
  mass: number;
  stiffness: number;
  damping: number;
}

export const POSITION_SPRING: SpringParams = { mass: 0.9, stiffness: 90, damping: 15 };
export const SCALE_SPRING: SpringParams = { mass: 2, stiffness: 100, damping: 25 };
export const FADE_SPRING: SpringParams = { mass: 1, stiffness: 120, damping: 20 };

const MAX_STEP_S = 1 / 120;

export class Spring {
  value: number;
  private velocity = 0;
  private target: number;
  private pending: { value: number; delay: number } | null = null;

  constructor(
    initial: number,
    private readonly params: SpringParams,
  ) {
    this.value = initial;
    this.target = initial;
  }

  // The spring heads for `value` once `delay` seconds have passed.
  setTarget(value: number, delay = 0): void {
    if (delay > 0) {
      this.pending = { value, delay };
      return;
    }
    this.pending = null;
    this.target = value;
  }

  // Jumps to `value` at rest.
  set(value: number): void {
    this.pending = null;
    this.value = value;
    this.target = value;
    this.velocity = 0;
  }

  get resting(): boolean {
    return this.pending === null && this.velocity === 0 && this.value === this.target;
  }

  // Advances by `dt` seconds.
  update(dt: number): void {
    if (dt <= 0) return;
    if (this.pending) {
      this.pending.delay -= dt;
      if (this.pending.delay > 0) return;
      this.target = this.pending.value;
      dt = Math.min(dt, -this.pending.delay);
      this.pending = null;
    }
    if (this.value === this.target && this.velocity === 0) return;
    const { mass, stiffness, damping } = this.params;
    let left = Math.min(dt, 0.25);
    while (left > 0) {
      const h = Math.min(MAX_STEP_S, left);
      const force = -stiffness * (this.value - this.target) - damping * this.velocity;
      this.velocity += (force / mass) * h;
      this.value += this.velocity * h;
      left -= h;
    }
    if (Math.abs(this.value - this.target) < 0.01 && Math.abs(this.velocity) < 0.01) {
      this.value = this.target;
      this.velocity = 0;
    }
  }
}
