;;; AREA-REPORT.LSP -- Visual LISP: areas of closed polylines, written to a CSV file
;;; Commands: AREAREP (report), AREAWATCH (reactor that reports changed areas)
;;; Needs (vl-load-com).

(vl-load-com)

(setq *ar-acad* (vlax-get-acad-object)
      *ar-doc*  (vla-get-ActiveDocument *ar-acad*)
      *ar-ms*   (vla-get-ModelSpace *ar-doc*))

;; Area of one object in square metres; drawing units are millimetres.
(defun ar:area-m2 (obj)
  (if (vlax-property-available-p obj 'Area)
    (/ (vla-get-Area obj) 1e6)
    0.0
  )
)

(defun ar:closed-p (obj)
  (and (= (vla-get-ObjectName obj) "AcDbPolyline")
       (= :vlax-true (vla-get-Closed obj)))
)

(defun ar:csv-field (s)
  ;; quote a field; an embedded quote is doubled: ab"c -> "ab""c"
  (strcat "\"" (vl-string-subst "\"\"" "\"" s) "\"")
)

(defun c:AREAREP (/ path f n total layer area)
  (setq path (strcat (getvar "DWGPREFIX")
                     (vl-filename-base (getvar "DWGNAME"))
                     "-areas.csv"))
  (if (not (setq f (open path "w")))
    (alert (strcat "Cannot write\n" path))
    (progn
      (write-line "Handle;Layer;Area [m2]" f)
      (setq n 0 total 0.0)
      (vlax-for obj *ar-ms*
        (if (ar:closed-p obj)
          (progn
            (setq layer (vla-get-Layer obj)
                  area  (ar:area-m2 obj)
                  total (+ total area)
                  n     (1+ n))
            (write-line (strcat (vla-get-Handle obj) ";"
                                (ar:csv-field layer) ";"
                                (rtos area 2 3)) f)
          )
        )
      )
      (write-line (strcat "TOTAL;;" (rtos total 2 3)) f)
      (close f)
      (princ (strcat "\n" (itoa n) " closed polyline(s), "
                     (rtos total 2 2) " m2 -> " path))
    )
  )
  (princ)
)

;;; ---- reactor part ------------------------------------------------------

(defun ar:on-modified (owner reactor params / a)
  ;; owner is the VLA object; erased objects have no area any more
  (if (and (not (vlax-erased-p owner))
           (vlax-read-enabled-p owner))
    (progn
      (setq a (ar:area-m2 owner))
      (princ (strcat "\nArea of " (vla-get-Handle owner) " is now "
                     (rtos a 2 3) " m2"))
    )
  )
)

(defun c:AREAWATCH (/ sel obj)
  (if (setq sel (entsel "\nPick a closed polyline to watch: "))
    (progn
      (setq obj (vlax-ename->vla-object (car sel)))
      (if (ar:closed-p obj)
        (progn
          (VLR-Object-Reactor (list obj) "AREA-WATCH"
            '((:vlr-modified . ar:on-modified)))
          (princ "\nWatching; AREAUNWATCH stops it.")
        )
        (princ "\nThat is no closed polyline.")
      )
    )
  )
  (princ)
)

(defun c:AREAUNWATCH (/ r)
  (foreach r (vlr-reactors :VLR-Object-Reactor)
    (foreach x (cdr r)
      (if (= (vlr-data x) "AREA-WATCH") (vlr-remove x))
    )
  )
  (princ "\nArea reactors removed.")
  (princ)
)

;; Zoom to the extents through ActiveX: the same as (command "_.ZOOM" "_E")
(defun c:ZE () (vla-ZoomExtents *ar-acad*) (princ))

(princ "\nAREA-REPORT loaded: AREAREP, AREAWATCH, AREAUNWATCH, ZE.")
(princ)
