import { Component, Fragment, type ReactNode } from 'react';
import { forgetSession, type SessionSlot } from './storage';

interface Props {
  slot: SessionSlot;
  children: ReactNode;
}

interface State {
  error: string | null;
  /** Raised to mount the workspace afresh. */
  round: number;
}

export const BOUNDARY_TITLE = '이 작업 화면을 보여 주지 못했습니다.';
export const BOUNDARY_HINT = '아래 단추를 누르면 이 화면만 처음 상태로 다시 엽니다. 다른 화면과 설정은 그대로입니다.';
export const BOUNDARY_RESTART = '이 화면 새로 시작';

/**
 * One workspace that fails to draw (a kept record the checks let through, a fault of
 * ours) must not take the other workspace and the frame down with it.
 */
export class WorkspaceBoundary extends Component<Props, State> {
  state: State = { error: null, round: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error.message : String(error) };
  }

  componentDidCatch(error: unknown) {
    console.error(error);
  }

  private restart = () => {
    // Whatever was kept for this workspace is what it could not draw.
    forgetSession(this.props.slot);
    this.setState((s) => ({ error: null, round: s.round + 1 }));
  };

  render() {
    if (this.state.error === null) return <Fragment key={this.state.round}>{this.props.children}</Fragment>;
    return (
      <div className="workspace-failed" role="alert">
        <p className="workspace-failed-title">{BOUNDARY_TITLE}</p>
        <p className="workspace-failed-detail">{this.state.error}</p>
        <p>{BOUNDARY_HINT}</p>
        <button type="button" className="btn btn-primary" onClick={this.restart}>
          {BOUNDARY_RESTART}
        </button>
      </div>
    );
  }
}
