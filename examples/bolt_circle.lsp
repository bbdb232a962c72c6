;;; BOLT-CIRCLE.LSP -- draw a bolt pattern and write a drilling list
;;;
;;; Command: BOLTC
;;;   Asks for the centre, the pitch circle diameter, the number of holes
;;;   and the hole diameter, draws the holes and a centre mark, and writes
;;;   C:\Temp\drill.txt (one line "X<tab>Y" per hole).
;;;
;;; Angles are in radians: (* pi 0.5) is 90°.  Tolerances: +0.1/-0.0 mm.

(setq *bc-outfile* "C:\\Temp\\drill.txt")      ; a doubled backslash is one backslash
(setq *bc-share*   "\\\\server\\cad\\")         ; UNC: two leading backslashes
(setq *bc-last*    '(100.0 6 13.5))           ; PCD, holes, hole diameter

(defun bc:deg->rad (a) (* pi (/ a 180.0)))

(defun bc:ask-real (msg default / v)
  (initget 6)                                  ; no zero, no negative
  (setq v (getreal (strcat msg " <" (rtos default 2 2) ">: ")))
  (if v v default)
)

(defun bc:ask-int (msg default / v)
  (initget 6)
  (setq v (getint (strcat msg " <" (itoa default) ">: ")))
  (if v v default)
)

(defun bc:centre-mark (cen size / x y)
  (setq x (car cen) y (cadr cen))
  (command "_.LINE" (list (- x size) y) (list (+ x size) y) "")
  (command "_.LINE" (list x (- y size)) (list x (+ y size)) "")
)

(defun c:BOLTC (/ cen pcd n hole step a pts p f i oldos)
  (setq oldos (getvar "OSMODE"))
  (if (setq cen (getpoint "\nCentre of the bolt circle: "))
    (progn
      (setq pcd  (bc:ask-real "\nPitch circle diameter" (car *bc-last*))
            n    (bc:ask-int  "\nNumber of holes" (cadr *bc-last*))
            hole (bc:ask-real "\nHole diameter" (caddr *bc-last*))
            step (/ (* 2 pi) n)
            a    (bc:deg->rad 90.0)
            i    0)
      (setq *bc-last* (list pcd n hole))
      (setvar "OSMODE" 0)
      (repeat n
        (setq p (polar cen a (/ pcd 2.0)))
        (command "_.CIRCLE" p (/ hole 2.0))
        (setq pts (cons p pts)
              a   (+ a step)
              i   (1+ i))
      )
      (bc:centre-mark cen (* 0.6 pcd))
      (command "_.CIRCLE" cen (/ pcd 2.0))
      (command "_.CHPROP" (entlast) "" "_LT" "CENTER" "")
      (setvar "OSMODE" oldos)
      (if (setq f (open *bc-outfile* "w"))
        (progn
          (write-line (strcat "; bolt circle PCD " (rtos pcd 2 1)
                              " x" (itoa n) " holes %%c" (rtos hole 2 1)) f)
          (foreach p (reverse pts)
            (write-line (strcat (rtos (car p) 2 3) "\t" (rtos (cadr p) 2 3)) f))
          (close f)
          (princ (strcat "\nDrilling list written to " *bc-outfile*))
        )
        (princ (strcat "\nCannot open " *bc-outfile* " for writing."))
      )
    )
  )
  (princ)
)

;; Test pattern: the string below holds an escaped quote after an escaped
;; backslash: "\\\"" is the two characters \" -- the string goes on after it.
(setq bc:demo-label "M12 \\\" thread, 4x 90\260 apart")
(setq bc:mask 0x1F)   ; AutoLISP has no hex numbers: this is 0 and the symbol x1F
(princ "\nBOLTC loaded.")
(princ)
